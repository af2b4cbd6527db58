// A string index past the end of the file's table (real mod files have one on a shape's name):
// the file reads, the text is empty, the block is named among the reader's warnings, and the index
// writes back unchanged while no appended text could take it.
#include <gtest/gtest.h>

#include "NifTestUtil.h"

namespace {

using namespace nif;
using Bytes = std::vector<uint8_t>;

// Root "Root", shape whose Name is index 2 in a table of 2 entries ("Root", "Shape").
const std::string kFixture = std::string(NIF_FIXTURE_DIR) + "/name-outside-string-table.nif";
const char* const kOutside = "Name: string index 2 (outside the string table)";

Ref<NiTriShape> ShapeOf(const Ref<NiObject>& root) {
  Ref<NiNode> node = DynamicCast<NiNode>(root);
  return node && !node->GetChildren().empty() ? DynamicCast<NiTriShape>(node->GetChildren()[0]) : nullptr;
}

TEST(OutsideStringIndex, ReadsAsAnEmptyNameAndWritesBackAsItWas) {
  const Bytes b = nif_test::ReadBytes(kFixture);
  ASSERT_FALSE(b.empty()) << kFixture;
  const NifFile f = ReadNifFileFromMemory(b.data(), b.size());
  ASSERT_EQ(nif_test::Get32(b, f.stringsOffset), 2u);
  Ref<NiTriShape> shape = DynamicCast<NiTriShape>(f.blocks[1]);
  ASSERT_TRUE(shape);
  EXPECT_EQ(shape->GetName(), "");
  EXPECT_NE(shape->Dump().find(kOutside), std::string::npos) << shape->Dump();

  NifInfo info;
  Ref<NiObject> root = ReadNifTreeFromMemory(b.data(), b.size(), &info);
  EXPECT_TRUE(WriteNifTreeToMemory(root, info) == b);
}

// Each block holding indices past the table's end is named once, with its first such index; a null
// index is no such index.
TEST(OutsideStringIndex, EachBlockHoldingOneIsNamed) {
  const Bytes b = nif_test::ReadBytes(kFixture);
  ASSERT_FALSE(b.empty()) << kFixture;
  const NifFile f = ReadNifFileFromMemory(b.data(), b.size());
  EXPECT_EQ(
      f.outsideStringIndices,
      (std::vector<std::string>{"block 1 (NiTriShape) at byte " + std::to_string(f.blockOffsets[1]) +
                                ", field \"Name\": string index 2 is outside the string table (2 entries)"}));

  // Extra data blocks carry two strings each: a name and a file.
  auto graph = [](uint32_t name, uint32_t file) {
    Bytes bytes(9, 0);
    nif_test::Put32(bytes, 0, name);
    nif_test::Put32(bytes, 4, file);
    return bytes;
  };
  nif_test::RawNif raw;
  raw.typeNames = {"NiNode", "BSBehaviorGraphExtraData"};
  raw.blockTypes = {0, 1, 1, 1};
  raw.strings = {"Root", "Graph", "File"};
  raw.blocks = {nif_test::NodeBytes(0, {}), graph(7, 9), graph(1, 0xFFFFFFFFu), graph(0, 3)};
  const Bytes many = nif_test::Assemble(raw);
  const NifFile g = ReadNifFileFromMemory(many.data(), many.size());
  const std::string table = " is outside the string table (3 entries)";
  EXPECT_EQ(g.outsideStringIndices,
            (std::vector<std::string>{
                "block 1 (BSBehaviorGraphExtraData) at byte " + std::to_string(g.blockOffsets[1]) +
                    ", field \"Name\": string index 7" + table + "; 1 more in the block",
                "block 3 (BSBehaviorGraphExtraData) at byte " + std::to_string(g.blockOffsets[3]) +
                    ", field \"Behaviour Graph File\": string index 3" + table}));
}

TEST(OutsideStringIndex, AppendedTextsNeverTakeTheKeptIndex) {
  const Bytes b = nif_test::ReadBytes(kFixture);
  ASSERT_FALSE(b.empty()) << kFixture;
  const struct Case {
    const char* what;
    void (*edit)(NiNode& root, NiTriShape& shape);
    bool kept;  // the shape's index stays outside the table
  } cases[] = {
      {"nothing appended", [](NiNode& root, NiTriShape&) { root.AddChild(Ref<NiAVObject>(new NiNode)); },
       true},
      {"a text appended at the kept index", [](NiNode& root, NiTriShape&) { root.SetName("Renamed"); },
       false},
      {"the shape renamed", [](NiNode&, NiTriShape& shape) { shape.SetName("Named"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NifInfo info;
    Ref<NiObject> root = ReadNifTreeFromMemory(b.data(), b.size(), &info);
    c.edit(*DynamicCast<NiNode>(root), *ShapeOf(root));
    const std::string rootName = DynamicCast<NiNode>(root)->GetName();
    const std::string shapeName = ShapeOf(root)->GetName();

    const Bytes out = WriteNifTreeToMemory(root, info);
    Ref<NiObject> back = ReadNifTreeFromMemory(out.data(), out.size());
    EXPECT_EQ(DynamicCast<NiNode>(back)->GetName(), rootName);
    EXPECT_EQ(ShapeOf(back)->GetName(), shapeName);
    EXPECT_EQ(ShapeOf(back)->Dump().find(kOutside) != std::string::npos, c.kept) << ShapeOf(back)->Dump();
  }
}

}  // namespace
