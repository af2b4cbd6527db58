/*
 * Tests for the writer that puts built collision into NIF blocks: MOPP code bytes, the compressed
 * mesh shape data lists, chunk positions past 16 bits and the quantisation fields. Each test takes
 * a fresh fixture chain, calls one writer method on its blocks, then checks the result in one of
 * two ways. It writes the template tree to memory and inspects the raw bytes of one block, or it
 * reads the tree back and decodes it into a shape that is compared field by field with the one
 * written. The raw byte offsets checked here are this test's record of the block layout.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ConversionFixtures.h"
#include "engine/CollisionBlockWriter.h"
#include "kit/KitRef.h"

namespace {

using namespace conv_test;
using Vennatrope::CollisionBlockWriter;

// Reads 4 bytes at `at` in host byte order through memcpy, so any offset works; the caller keeps
// `at + 4` within the vector.
uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
float f32(const std::vector<uint8_t>& b, size_t at) {
  float v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// The file bytes of the first block of the given type, written from the template's root.
std::vector<uint8_t> blockBytes(const nif::Ref<nif::NiObject>& root, const std::string& type) {
  // Writes the whole tree and reads it back only to learn the block offsets, then slices the same
  // written bytes.
  const std::vector<uint8_t> file = nif::WriteNifTreeToMemory(root);
  const nif::NifFile read = nif::ReadNifFileFromMemory(file.data(), file.size());
  for (size_t i = 0; i < read.blocks.size(); ++i) {
    if (read.blocks[i]->GetType().GetTypeName() != type) continue;
    // A block runs up to the next block's offset, and the last block runs up to the footer.
    const size_t end = i + 1 < read.blocks.size() ? read.blockOffsets[i + 1] : read.footerOffset;
    return std::vector<uint8_t>(file.begin() + read.blockOffsets[i], file.begin() + end);
  }
  // Empty when no block has that type, so size checks on the result fail instead of indexing out
  // of range.
  return {};
}

TEST(CollisionBlockWriter, MoppCodeFollowsItsBuildTypeByteInItsOwnOrder) {
  // 16 and 32 bytes end without padding: the last code byte is a real instruction byte.
  for (const int size : {0, 1, 16, 32, 37}) {
    SCOPED_TRACE(size);
    const Chain chain = makeChain();
    const KitRef<hkpMoppCode> code(makeFakeCode(size));
    CollisionBlockWriter::writeMoppCode(*chain.mopp, *code, hkpMoppCode::BUILT_WITH_CHUNK_SUBDIVISION);

    const std::vector<uint8_t> block = blockBytes(makeTemplate(chain), "bhkMoppBvTreeShape");
    // 41 fixed bytes then the code, with nothing after it; for size 37 the block is 78 bytes.
    ASSERT_EQ(block.size(), size_t(41 + size));
    EXPECT_EQ(f32(block, 16), 0.0f);  // the tree's own "Scale" is not the code's
    EXPECT_EQ(u32(block, 20), uint32_t(size));
    EXPECT_EQ(f32(block, 24), 1.0f);
    EXPECT_EQ(f32(block, 28), 2.0f);
    EXPECT_EQ(f32(block, 32), 3.0f);
    EXPECT_EQ(f32(block, 36), 1024.0f);
    // The build type byte is expected as 0 even though the code was written as built with chunk
    // subdivision.
    EXPECT_EQ(block[40], 0);
    for (int i = 0; i < size; ++i) ASSERT_EQ(block[41 + i], uint8_t(i * 7 + 1)) << "code byte " << i;

    // Starts at 9 so the check below proves readMoppCode wrote it.
    uint8_t buildType = 9;
    const std::vector<uint8_t> back = CollisionBlockWriter::readMoppCode(*chain.mopp, &buildType);
    EXPECT_EQ(buildType, 0);
    EXPECT_EQ(back, std::vector<uint8_t>(code->m_data.begin(), code->m_data.end()));
  }
}

// Vectors are compared as all 16 bytes with memcmp, so the w component counts too and exact bits
// must agree. Each size is asserted before its loop so the indexing stays in range.
void expectShapesEqual(const hkpCompressedMeshShape& got, const hkpCompressedMeshShape& want) {
  const auto same = [](const hkVector4& a, const hkVector4& b) {
    return std::memcmp(&a, &b, sizeof(float) * 4) == 0;
  };
  EXPECT_TRUE(same(got.m_bounds.m_min, want.m_bounds.m_min));
  EXPECT_TRUE(same(got.m_bounds.m_max, want.m_bounds.m_max));
  ASSERT_EQ(got.m_transforms.getSize(), want.m_transforms.getSize());
  for (int i = 0; i < got.m_transforms.getSize(); ++i) {
    EXPECT_TRUE(same(got.m_transforms[i].m_translation, want.m_transforms[i].m_translation));
    EXPECT_TRUE(same(got.m_transforms[i].m_rotation.m_vec, want.m_transforms[i].m_rotation.m_vec));
  }
  ASSERT_EQ(got.m_bigVertices.getSize(), want.m_bigVertices.getSize());
  for (int i = 0; i < got.m_bigVertices.getSize(); ++i)
    EXPECT_TRUE(same(got.m_bigVertices[i], want.m_bigVertices[i])) << "big vertex " << i;
  ASSERT_EQ(got.m_bigTriangles.getSize(), want.m_bigTriangles.getSize());
  for (int i = 0; i < got.m_bigTriangles.getSize(); ++i) {
    const auto &g = got.m_bigTriangles[i], &w = want.m_bigTriangles[i];
    EXPECT_EQ(std::vector<int>({g.m_a, g.m_b, g.m_c}), std::vector<int>({w.m_a, w.m_b, w.m_c}));
    EXPECT_EQ(g.m_material, w.m_material);
    EXPECT_EQ(g.m_weldingInfo, w.m_weldingInfo);
  }
  ASSERT_EQ(got.m_chunks.getSize(), want.m_chunks.getSize());
  for (int i = 0; i < got.m_chunks.getSize(); ++i) {
    SCOPED_TRACE(testing::Message() << "chunk " << i);
    const auto &g = got.m_chunks[i], &w = want.m_chunks[i];
    const auto list = [](const hkArray<hkUint16>& a) { return std::vector<hkUint16>(a.begin(), a.end()); };
    EXPECT_TRUE(same(g.m_offset, w.m_offset));
    EXPECT_EQ(g.m_materialInfo, w.m_materialInfo);
    // The decoded chunk's reference must be 0xFFFF whatever the wanted shape holds.
    EXPECT_EQ(g.m_reference, 0xFFFF);
    EXPECT_EQ(g.m_transformIndex, w.m_transformIndex);
    EXPECT_EQ(list(g.m_vertices), list(w.m_vertices));
    EXPECT_EQ(list(g.m_indices), list(w.m_indices));
    EXPECT_EQ(list(g.m_stripLengths), list(w.m_stripLengths));
    EXPECT_EQ(list(g.m_weldingInfo), list(w.m_weldingInfo));
  }
}

// Runs the writer once over lists longer than the shape's and once over empty lists. Either way
// the read-back shape must equal the written one, and the untouched header bytes must stay as they
// were.
TEST(CollisionBlockWriter, ShapeDataReplacesEveryListEntryAndKeepsTheOtherFields) {
  const std::vector<nif::bhkCMSDMaterial> materials = {{10u, 1u}, {20u, 1u}, {30u, 1u}};
  struct Case {
    const char* name;
    bool staleTemplate;  // lists longer than the shape's (else empty)
  };
  for (const Case c : {Case{"lists shrink", true}, Case{"lists grow", false}}) {
    SCOPED_TRACE(c.name);
    Chain chain = makeChain();
    if (!c.staleTemplate) {
      // Emptying every list makes the writer grow them rather than overwrite entries.
      chain.data->SetChunks({});
      chain.data->SetBigTris({});
      chain.data->SetBigVerts({});
      chain.data->SetChunkTransforms({});
      chain.data->SetChunkMaterials({});
    }
    const nif::Ref<nif::BSFadeNode> root = makeTemplate(chain);
    const std::vector<uint8_t> before = blockBytes(root, "bhkCompressedMeshShapeData");
    const KitRef<hkpCompressedMeshShape> shape(makeFakeShape());
    CollisionBlockWriter::writeShapeData(*chain.data, *shape, materials);

    // Written and read back: counts agree with their lists, or the writer would refuse.
    const std::vector<uint8_t> file = nif::WriteNifTreeToMemory(root);
    // Decoding from a freshly read tree checks the serialised form, not just the objects in
    // memory.
    const Chain back = chainOf(nif::ReadNifTreeFromMemory(file.data(), file.size()));
    ASSERT_TRUE(back.data);
    const KitRef<hkpCompressedMeshShape> decoded(shapeFromBlock(*back.data));
    expectShapesEqual(*decoded, *shape);
    const std::vector<nif::bhkCMSDMaterial>& table = back.data->GetChunkMaterials();
    ASSERT_EQ(table.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(table[i].skyrimMaterial, materials[i].skyrimMaterial);
      EXPECT_EQ(table[i].unknownInteger, 1u);
    }
    // The second chunk's material index must come back as the full 32-bit 0xFFFFFFFF.
    EXPECT_EQ(back.data->GetChunks()[1].materialIndex, 0xFFFFFFFFu);

    // Quantisation fields and the middle group stay byte for byte.
    const std::vector<uint8_t> after = blockBytes(root, "bhkCompressedMeshShapeData");
    // Bytes 0 to 19 and 52 to 65 of the block must not change; `after` is sliced from the same
    // root once the writer has run.
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 20, after.begin()));
    EXPECT_TRUE(std::equal(before.begin() + 52, before.begin() + 66, after.begin() + 52));
  }
}

// 70000 chunks cross both 32768 and 65536, so a position kept in 16 bits would send the checked
// chunks to the wrong entries. Each chunk is tagged with its own index in its material info and
// its x offset.
TEST(CollisionBlockWriter, EveryChunkGoesToItsOwnPositionBeyondSixteenBits) {
  const Chain chain = makeChain();
  KitRef<hkpCompressedMeshShape> shape(makeFakeShape());
  shape->m_chunks.clear();
  const int count = 70000;
  for (int i = 0; i < count; ++i) {
    hkpCompressedMeshShape::Chunk& c = shape->m_chunks.expandOne();
    c.m_materialInfo = hkUint32(i);
    c.m_offset.set(float(i), 0, 0, 0);
  }
  CollisionBlockWriter::writeShapeData(*chain.data, *shape, {});
  const std::vector<nif::bhkCMSDChunk>& chunks = chain.data->GetChunks();
  ASSERT_EQ(chunks.size(), size_t(count));
  EXPECT_EQ(chain.data->GetNumChunks(), uint32_t(count));
  for (int i : {0, 32767, 32768, 65535, 65536, count - 1}) {
    EXPECT_EQ(chunks[size_t(i)].materialIndex, uint32_t(i));
    EXPECT_EQ(chunks[size_t(i)].translation.x, float(i));
  }
}

// writeQuantisation returns text naming each field it had to change, "" when all already matched.
// Afterwards the fields always equal the shape's values: a mask is (1 << bits) - 1, so 18 bits
// give 0x3FFFF and 17 give 0x1FFFF.
TEST(CollisionBlockWriter, QuantisationFieldsFollowTheShapeOnlyWhereTheyDiffer) {
  struct Case {
    const char* name;
    void (*spoil)(nif::bhkCompressedMeshShapeData&);
    const char* changed;
  };
  const Case cases[] = {
      {"matching", [](nif::bhkCompressedMeshShapeData&) {}, ""},
      {"error", [](nif::bhkCompressedMeshShapeData& d) { d.SetError(0.002f); }, "Error 0.002"},
      {"bits and masks",
       [](nif::bhkCompressedMeshShapeData& d) {
         d.SetBitsPerIndex(16);
         d.SetBitsPerWIndex(17);
         d.SetMaskWIndex(0x1FFFF);
         d.SetMaskIndex(0xFFFF);
       },
       "Bits Per Index 16, Bits Per W Index 17, Mask W Index 0x1FFFF, Mask Index 0xFFFF"},
  };
  // One shape serves every case; only the chain is rebuilt and spoiled per case.
  const KitRef<hkpCompressedMeshShape> shape(makeFakeShape());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Chain chain = makeChain();
    c.spoil(*chain.data);
    EXPECT_EQ(CollisionBlockWriter::writeQuantisation(*chain.data, *shape), c.changed);
    EXPECT_EQ(chain.data->GetError(), 0.001f);
    EXPECT_EQ(chain.data->GetBitsPerIndex(), 17u);
    EXPECT_EQ(chain.data->GetBitsPerWIndex(), 18u);
    EXPECT_EQ(chain.data->GetMaskWIndex(), 0x3FFFFu);
    EXPECT_EQ(chain.data->GetMaskIndex(), 0x1FFFFu);
  }
}

}  // namespace
