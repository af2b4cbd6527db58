// The schema-driven codec: every block type survives a write and a read, and the layout
// rules (conditions, lengths, widths, row lengths, arguments, nested structs) read and
// write the same bytes.
#include <gtest/gtest.h>

#include "NifTestUtil.h"
#include "nif/Codec.h"
#include "nif/Schema.h"

namespace {

// Checks the schema built into the library: its block count, its three version numbers, and that
// Find also returns non-block structs such as bhkCMSChunk, with a fixed size for Matrix33.
TEST(SchemaCodec, EmbeddedSchemaDescribesSkyrimLe) {
  const auto& s = nif::schema::Schema::Get();
  EXPECT_EQ(s.Blocks().size(), 333u);
  EXPECT_EQ(s.version, 0x14020007u);
  EXPECT_EQ(s.userVersion, 12u);
  EXPECT_EQ(s.bsVersion, 83u);
  ASSERT_NE(s.Block("bhkCompressedMeshShapeData"), nullptr);
  EXPECT_EQ(s.Find("bhkCMSChunk")->isBlock, false);
  EXPECT_EQ(s.Find("Matrix33")->constSize, 36u);
}

// Each block type is written alone as a default object and read back; matching dumps and a
// byte-identical second write show that every type's defaults survive both directions.
TEST(SchemaCodec, EveryBlockTypeWritesAndReadsBackAlone) {
  for (const auto* def : nif::schema::Schema::Get().Blocks()) {
    SCOPED_TRACE(def->Name());
    nif::Ref<nif::NiObject> obj = nif::CreateObject(def->Name());
    ASSERT_EQ(&obj->GetType(), static_cast<const nif::Type*>(def));
    const std::vector<uint8_t> bytes = nif::WriteNifTreeToMemory(obj);
    const nif::NifFile f = nif::ReadNifFileFromMemory(bytes.data(), bytes.size());
    ASSERT_EQ(f.blocks.size(), 1u);
    EXPECT_EQ(f.blocks[0]->GetType().GetTypeName(), def->Name());
    EXPECT_EQ(f.blocks[0]->Dump(1000), obj->Dump(1000));
    // Writing the read root with the read header info must give the first file's bytes exactly.
    EXPECT_TRUE(nif::WriteNifTreeToMemory(f.root, f.info) == bytes);
  }
}

// A small schema that uses every layout rule once.
const char* kMiniSchema = R"(nifversion 20.2.0.7 12 83
basic uint 4 uint
basic ushort 2 uint
basic byte 1 uint
basic float 4 float
basic string 4 strindex
basic LineString 0 line
struct Key arg
  field float "Time"
  field float "Forward" if {ARG == 2}
end
struct Row
  field byte "N"
  field ushort "Values" len {"N"}
end
block Test
  field byte "Count"
  field byte "Lens" len {"Count"}
  field ushort "Strips" len {"Count"} widths {"Lens"}
  field byte "Kind"
  field Key "Keys" len {2} arg {"Kind"}
  field Row "Rows" len {2}
  field byte "Grid" len {2} width {3}
  field uint "Only For Kind 2" if {"Kind" == 2}
  field byte "Half" len {"Count" / "Kind"}
  field string "Name" str
  field LineString "Text"
end
)";

// Builds input little-endian, byte by byte: u16(0x0102) appends 0x02 then 0x01, and u32 appends
// its low half first in the same way.
struct Bytes {
  std::vector<uint8_t> b;
  Bytes& u8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Bytes& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
  Bytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  Bytes& f32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return u32(v);
  }
  // Appends the characters with no length or terminator; the LineString field reads up to the
  // newline the caller includes, and the dump shows "hi" without it.
  Bytes& text(const char* s) {
    while (*s) u8(static_cast<uint8_t>(*s++));
    return *this;
  }
};

// Lays out one Test record by hand: Count 2, Lens [1 2], then 1 + 2 = 3 ushorts for Strips, then
// Kind at byte 9.
std::vector<uint8_t> MiniRecord(uint8_t kind) {
  Bytes x;
  x.u8(2).u8(1).u8(2).u16(10).u16(20).u16(30).u8(kind);
  // Both Keys get Kind as their argument, so Forward follows Time only when Kind is 2: 16 bytes
  // for Kind 2, 8 for Kind 1.
  for (int k = 0; k < 2; ++k) {
    x.f32(k + 0.5f);
    if (kind == 2) x.f32(-1.0f);
  }
  // Two Rows: the first has N 1 and one ushort, the second N 0 and no values; then Grid's 2 rows
  // of width 3 take 6 bytes.
  x.u8(1).u16(5).u8(0);
  for (uint8_t g = 1; g <= 6; ++g) x.u8(g);
  if (kind == 2) x.u32(77);
  // Half has Count / Kind elements: 2 / 2 = 1 byte for Kind 2, and 2 / 1 = 2 bytes for Kind 1.
  for (int k = 0; k < 2 / kind; ++k) x.u8(9);
  // Name is index 0 into the one-entry string table, so it dumps as "abc".
  x.u32(0).text("hi\n");
  return x.b;
}

// For a Kind that enables the conditional fields and one that drops them, the record is read,
// dumped and written back.
TEST(SchemaCodec, LayoutRulesReadAndWriteTheSameBytes) {
  auto schema = nif::schema::Schema::Parse(kMiniSchema);
  const auto& def = *schema->Block("Test");
  const std::vector<std::string> strings{"abc"};
  const struct {
    uint8_t kind;
    const char* dump;
  } cases[] = {
      {2,
       "Count: 2\nLens[2]: [1 2]\nStrips[3]: [10 20 30]\nKind: 2\n"
       "Keys[2]: [{Time: 0.5, Forward: -1} {Time: 1.5, Forward: -1}]\n"
       "Rows[2]: Row\n  [0]\n    N: 1\n    Values[1]: [5]\n  [1]\n    N: 0\n    Values[0]: []\n"
       "Grid[6]: [1 2 3 4 5 6]\nOnly For Kind 2: 77\nHalf[1]: [9]\nName: \"abc\"\nText: \"hi\"\n"},
      {1,
       "Count: 2\nLens[2]: [1 2]\nStrips[3]: [10 20 30]\nKind: 1\n"
       "Keys[2]: [{Time: 0.5} {Time: 1.5}]\n"
       "Rows[2]: Row\n  [0]\n    N: 1\n    Values[1]: [5]\n  [1]\n    N: 0\n    Values[0]: []\n"
       "Grid[6]: [1 2 3 4 5 6]\nHalf[2]: [9 9]\nName: \"abc\"\nText: \"hi\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.kind));
    const std::vector<uint8_t> in = MiniRecord(c.kind);
    nif::detail::ReadSource src{in.data(), in.size(), &strings, 1};
    nif::detail::Record r;
    // The read must end exactly at the input's end, so no byte is skipped or left over.
    EXPECT_EQ(nif::detail::ReadRecord(src, 0, in.size(), r, def, "block 0 (Test)"), in.size());
    std::string dump;
    nif::detail::DumpRecord(
        dump, r, 0, [](const nif::RefObject*) { return std::string(); }, 100);
    EXPECT_EQ(dump, c.dump);

    std::vector<uint8_t> out;
    nif::detail::StringTableOut table(strings);
    nif::detail::WriteTarget t;
    t.out = &out;
    t.strings = &table;
    // The output is compared byte for byte with the input, so Name must be written with the index
    // it was read with.
    t.keepStringIndices = true;
    nif::detail::WriteRecord(t, r, "block 0 (Test)");
    EXPECT_TRUE(out == in);
  }
}

// One byte of the Kind 2 record is patched: byte 9 is Kind, so 0 makes Count / Kind fail; byte 0
// is Count; byte 1 is Lens[0], giving 200 + 2 = 202 Strips; byte 26 is the first Row's N, whose
// Values start at byte 27.
TEST(SchemaCodec, LayoutFaultsAreReportedWithBlockFieldAndOffset) {
  auto schema = nif::schema::Schema::Parse(kMiniSchema);
  const auto& def = *schema->Block("Test");
  const std::vector<std::string> strings{"abc"};
  const struct {
    size_t patchAt;
    uint8_t value;
    const char* message;
  } cases[] = {
      {9, 0, "field \"Half\": its layout does not compute"},               // Kind 0: division by zero
      {0, 200, "field \"Lens\": 200 elements of 1 bytes need 200"},        // Count beyond the block
      {1, 200, "field \"Strips\": 202 elements of 2 bytes"},               // row lengths beyond the block
      {26, 250, "at byte 27, field \"Values\": 250 elements of 2 bytes"},  // nested count beyond the block
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<uint8_t> in = MiniRecord(2);
    in[c.patchAt] = c.value;
    nif::detail::ReadSource src{in.data(), in.size(), &strings, 1};
    nif::detail::Record r;
    const std::string msg =
        nif_test::ErrorOf([&] { nif::detail::ReadRecord(src, 0, in.size(), r, def, "block 0 (Test)"); });
    // Every message names the block as it was passed to ReadRecord, as well as the field.
    EXPECT_NE(msg.find("block 0 (Test)"), std::string::npos) << msg;
    EXPECT_NE(msg.find(c.message), std::string::npos) << msg;
  }
}

// Parse must refuse an unknown field type, the length expression 1 + 2 + 3, a block without end,
// and text without a nifversion line.
TEST(SchemaCodec, MalformedSchemaTextIsRefused) {
  const char* cases[] = {
      "nifversion 20.2.0.7 12 83\nblock A\n  field Nope \"x\"\nend\n",
      "nifversion 20.2.0.7 12 83\nbasic byte 1 uint\nblock A\n  field byte \"x\" len {1 + 2 + 3}\nend\n",
      "nifversion 20.2.0.7 12 83\nbasic byte 1 uint\nblock A\n  field byte \"x\"\n",
      "basic byte 1 uint\n",
  };
  for (const char* text : cases)
    EXPECT_NE(nif_test::ErrorOf([&] { nif::schema::Schema::Parse(text); }), "") << text;
}

}  // namespace
