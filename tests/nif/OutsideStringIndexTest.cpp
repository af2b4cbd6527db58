// A string index past the end of the file's table (real mod files have one on a shape's name):
// the file reads, the text is empty, and the index writes back unchanged while no appended
// text could take it.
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
