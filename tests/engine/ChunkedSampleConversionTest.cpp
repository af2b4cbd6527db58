// Real collision built the way this system builds it (chunk-subdivided MOPP code), converted again
// with the file itself as collision source (mesh geometry), template and destination and its own
// single material.
//
// The files' exporter scaled NIF units by the decimal 0.0143 in double precision, where this system
// multiplies by the float 0.0143: a coordinate within a float step of a grid half can snap to the
// neighbouring grid point. With the exporter's scale the whole file is written again byte for byte,
// but for the file's known faults inside the collision (an unset build-type byte, the last code byte
// overwritten, welding entries no triangle owns); with ours such vertices move by one grid step, and
// the MOPP code compiled over them differs in places.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FloatBits.h"
#include "SharedFiles.h"
#include "TempDir.h"
#include "engine/CollisionBlockWriter.h"
#include "engine/NifCollisionUtility.h"
#include "nif/Nif.h"

namespace {

using namespace Vennatrope;
using tess_test::bits;

const char* const kFolder = "nif/samples/le-cms-chunked";

std::string text(const nif::Vector4& v) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%.9g %.9g %.9g %.9g", v.x, v.y, v.z, v.w);
  return buffer;
}

void expectSameBits(const nif::Vector4& ours, const nif::Vector4& file, const std::string& what) {
  EXPECT_TRUE(bits(ours.x) == bits(file.x) && bits(ours.y) == bits(file.y) && bits(ours.z) == bits(file.z) &&
              bits(ours.w) == bits(file.w))
      << what << ": ours " << text(ours) << ", file " << text(file);
}

struct Chain {
  std::vector<uint8_t> bytes;
  nif::NifFile file;
  nif::Ref<nif::bhkMoppBvTreeShape> tree;
  nif::Ref<nif::bhkCompressedMeshShapeData> data;
};

// The tree shape and compressed mesh data on the root's collision object.
Chain readChain(const std::string& path) {
  Chain c;
  const std::string bytes = tess_test::readFile(path);
  c.bytes.assign(bytes.begin(), bytes.end());
  c.file = nif::ReadNifFileFromMemory(c.bytes.data(), c.bytes.size());
  auto root = nif::DynamicCast<nif::NiAVObject>(c.file.root);
  auto object = nif::DynamicCast<nif::bhkCollisionObject>(root ? root->GetCollisionObject() : nullptr);
  auto body = nif::DynamicCast<nif::bhkRigidBody>(object ? object->GetBody() : nullptr);
  c.tree = nif::DynamicCast<nif::bhkMoppBvTreeShape>(body ? body->GetShape() : nullptr);
  auto shape = nif::DynamicCast<nif::bhkCompressedMeshShape>(c.tree ? c.tree->GetShape() : nullptr);
  c.data = shape ? shape->GetData() : nullptr;
  return c;
}

// Positions of a chunk's index list at which a triangle starts (strip starts, then every third
// position of the list part): the only welding entries the file defines.
std::vector<bool> ownedPositions(const nif::bhkCMSDChunk& c) {
  std::vector<bool> owned(c.indices.size(), false);
  size_t s = 0;
  for (uint16_t length : c.strips) {
    for (size_t j = 0; j + 2 < length; ++j) owned.at(s + j) = true;
    s += length;
  }
  for (size_t p = s; p + 2 < c.indices.size(); p += 3) owned[p] = true;
  return owned;
}

// Chunk vertex entries may differ by up to `gridSteps`; the number of entries that differ.
int compareChunks(const nif::bhkCompressedMeshShapeData& ours, const nif::bhkCompressedMeshShapeData& file,
                  int gridSteps) {
  int moved = 0;
  const std::vector<nif::bhkCMSDChunk>& a = ours.GetChunks();
  const std::vector<nif::bhkCMSDChunk>& b = file.GetChunks();
  EXPECT_EQ(a.size(), b.size());
  if (a.size() != b.size()) return -1;
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE("chunk " + std::to_string(i));
    expectSameBits(a[i].translation, b[i].translation, "offset");
    EXPECT_EQ(a[i].materialIndex, b[i].materialIndex);
    EXPECT_EQ(a[i].unknownShort1, b[i].unknownShort1);
    EXPECT_EQ(a[i].transformIndex, b[i].transformIndex);
    EXPECT_EQ(a[i].numVertices, b[i].numVertices);
    EXPECT_EQ(a[i].vertices.size(), b[i].vertices.size());
    for (size_t v = 0; v < std::min(a[i].vertices.size(), b[i].vertices.size()); ++v) {
      const int step = std::abs(int(a[i].vertices[v]) - int(b[i].vertices[v]));
      moved += step != 0 ? 1 : 0;
      EXPECT_LE(step, gridSteps) << "vertex " << v / 3 << " axis " << v % 3 << ": ours " << a[i].vertices[v]
                                 << ", file " << b[i].vertices[v];
    }
    EXPECT_EQ(a[i].indices, b[i].indices);
    EXPECT_EQ(a[i].strips, b[i].strips);
    EXPECT_EQ(a[i].numIndices2, b[i].numIndices2);
    if (a[i].indices2.size() != b[i].indices2.size() || a[i].indices != b[i].indices) continue;
    const std::vector<bool> owned = ownedPositions(b[i]);
    for (size_t p = 0; p < owned.size(); ++p) {
      if (owned[p])
        EXPECT_EQ(a[i].indices2[p], b[i].indices2[p]) << "welding at position " << p;
      else
        EXPECT_EQ(a[i].indices2[p], 0) << "unowned welding entry at position " << p;
    }
  }
  return moved;
}

// Every field equal, but chunk vertex entries, which may differ by up to `gridSteps`; the number of
// chunk vertex entries that differ.
int compareData(const nif::bhkCompressedMeshShapeData& ours, const nif::bhkCompressedMeshShapeData& file,
                int gridSteps) {
  EXPECT_EQ(ours.GetBitsPerIndex(), file.GetBitsPerIndex());
  EXPECT_EQ(ours.GetBitsPerWIndex(), file.GetBitsPerWIndex());
  EXPECT_EQ(ours.GetMaskWIndex(), file.GetMaskWIndex());
  EXPECT_EQ(ours.GetMaskIndex(), file.GetMaskIndex());
  EXPECT_EQ(bits(ours.GetError()), bits(file.GetError()));
  if (gridSteps == 0) {
    expectSameBits(ours.GetBoundsMin(), file.GetBoundsMin(), "bounds min");
    expectSameBits(ours.GetBoundsMax(), file.GetBoundsMax(), "bounds max");
  }

  const auto& ma = ours.GetChunkMaterials();
  const auto& mb = file.GetChunkMaterials();
  EXPECT_EQ(ma.size(), mb.size());
  for (size_t i = 0; i < std::min(ma.size(), mb.size()); ++i) {
    EXPECT_EQ(ma[i].skyrimMaterial, mb[i].skyrimMaterial);
    EXPECT_EQ(ma[i].unknownInteger, mb[i].unknownInteger);
  }
  const auto& ta = ours.GetChunkTransforms();
  const auto& tb = file.GetChunkTransforms();
  EXPECT_EQ(ta.size(), tb.size());
  for (size_t i = 0; i < std::min(ta.size(), tb.size()); ++i) {
    expectSameBits(ta[i].translation, tb[i].translation, "transform translation");
    const nif::Quaternion& qa = ta[i].rotation;
    const nif::Quaternion& qb = tb[i].rotation;
    expectSameBits({qa.x, qa.y, qa.z, qa.w}, {qb.x, qb.y, qb.z, qb.w}, "transform rotation");
  }
  const auto& va = ours.GetBigVerts();
  const auto& vb = file.GetBigVerts();
  EXPECT_EQ(va.size(), vb.size());
  for (size_t i = 0; i < std::min(va.size(), vb.size()); ++i)
    expectSameBits(va[i], vb[i], "big vertex " + std::to_string(i));
  const auto& ba = ours.GetBigTris();
  const auto& bb = file.GetBigTris();
  EXPECT_EQ(ba.size(), bb.size());
  for (size_t i = 0; i < std::min(ba.size(), bb.size()); ++i) {
    EXPECT_TRUE(ba[i].triangle1 == bb[i].triangle1 && ba[i].triangle2 == bb[i].triangle2 &&
                ba[i].triangle3 == bb[i].triangle3 && ba[i].unknownInt1 == bb[i].unknownInt1 &&
                ba[i].unknownShort1 == bb[i].unknownShort1)
        << "big triangle " << i;
  }
  return compareChunks(ours, file, gridSteps);
}

void compareMopp(const nif::bhkMoppBvTreeShape& ours, const nif::bhkMoppBvTreeShape& file) {
  const nif::Vector3 oa = ours.GetMoppOrigin(), ob = file.GetMoppOrigin();
  expectSameBits({oa.x, oa.y, oa.z, ours.GetMoppScale()}, {ob.x, ob.y, ob.z, file.GetMoppScale()},
                 "origin and scale");
  uint8_t buildType = 0xCD;
  const std::vector<uint8_t> a = CollisionBlockWriter::readMoppCode(ours, &buildType);
  EXPECT_EQ(buildType, 0) << "the file's 0xCD is an unset byte; ours says chunk subdivision";
  const std::vector<uint8_t> b = CollisionBlockWriter::readMoppCode(file, nullptr);
  ASSERT_EQ(a.size(), b.size());
  ASSERT_FALSE(b.empty());
  // The file's writer overwrote the last code byte; ours keeps the compiled one.
  size_t differing = 0, first = a.size();
  for (size_t i = 0; i + 1 < a.size(); ++i)
    if (a[i] != b[i]) {
      ++differing;
      first = std::min(first, i);
    }
  EXPECT_EQ(differing, 0u) << "code bytes differ, the first at " << first;
}

// The code record of a tree shape block: its build type and data.
nif::detail::Record& codeRecord(nif::bhkMoppBvTreeShape& tree) {
  nif::detail::Record& r = tree.MutableFields();
  return r.recs.at(r.slots.at(r.def->FieldIndex("MOPP Code")).begin);
}

// Gives the written collision the file's values where it may differ from them: the build-type byte,
// the last code byte and the welding entries no triangle owns; with `ownScale` also the chunk
// vertices and the code compiled over them, which must keep the file's length and frame.
void takeTheFilesValues(Chain& written, const Chain& original, bool ownScale) {
  nif::detail::Record& code = codeRecord(*written.tree);
  const nif::detail::Record& file = codeRecord(*original.tree);
  const int type = code.def->FieldIndex("Build Type"), data = code.def->FieldIndex("Data");
  if (ownScale) {
    const int offset = code.def->FieldIndex("Offset");
    EXPECT_EQ(nif::detail::ReadPlainArray<uint32_t>(code, offset),
              nif::detail::ReadPlainArray<uint32_t>(file, offset));
    const std::vector<uint8_t> a = nif::detail::ReadPlainArray<uint8_t>(code, data);
    const std::vector<uint8_t> b = nif::detail::ReadPlainArray<uint8_t>(file, data);
    ASSERT_EQ(a.size(), b.size());
    size_t differing = 0;
    for (size_t i = 0; i + 1 < a.size(); ++i) differing += a[i] != b[i] ? 1 : 0;
    std::printf("[ sample   ] %zu of %zu code bytes differ from the file's\n", differing, a.size());
    code = file;
  } else {
    nif::detail::WritePlain(code, type, nif::detail::ReadPlain<uint8_t>(file, type));
    const uint32_t last = code.slots[data].bytes - 1;
    nif::detail::WritePlain(code, data, nif::detail::ReadPlain<uint8_t>(file, data, last), last);
  }

  std::vector<nif::bhkCMSDChunk> chunks = written.data->GetChunks();
  const std::vector<nif::bhkCMSDChunk>& fileChunks = original.data->GetChunks();
  ASSERT_EQ(chunks.size(), fileChunks.size());
  for (size_t i = 0; i < chunks.size(); ++i) {
    ASSERT_EQ(chunks[i].indices2.size(), fileChunks[i].indices2.size());
    const std::vector<bool> owned = ownedPositions(fileChunks[i]);
    for (size_t p = 0; p < owned.size(); ++p)
      if (!owned[p]) chunks[i].indices2[p] = fileChunks[i].indices2[p];
    if (ownScale) chunks[i].vertices = fileChunks[i].vertices;
  }
  written.data->SetChunks(chunks);
}

// The whole written file against the sample: nothing differs outside the tree shape and mesh data
// blocks, and with the file's values taken where the collision may differ, the written tree writes
// the sample byte for byte.
void expectTheWholeFile(Chain& written, const Chain& original, bool ownScale) {
  ASSERT_EQ(written.bytes.size(), original.bytes.size());
  const nif::NifFile& f = written.file;
  auto blockEnd = [&f](int i) {
    return size_t(i) + 1 < f.blocks.size() ? f.blockOffsets[i + 1] : f.footerOffset;
  };
  const int tree = written.tree->GetBlockIndex(), data = written.data->GetBlockIndex();
  size_t outside = 0, first = written.bytes.size();
  for (size_t i = 0; i < written.bytes.size(); ++i) {
    if (written.bytes[i] == original.bytes[i]) continue;
    if ((i >= f.blockOffsets[tree] && i < blockEnd(tree)) ||
        (i >= f.blockOffsets[data] && i < blockEnd(data)))
      continue;
    ++outside;
    first = std::min(first, i);
  }
  EXPECT_EQ(outside, 0u) << "bytes outside the collision blocks differ, the first at " << first;

  ASSERT_TRUE(nif::WriteNifTreeToMemory(f.root, f.info) == written.bytes) << "the written file writes back";
  takeTheFilesValues(written, original, ownScale);
  const std::vector<uint8_t> mended = nif::WriteNifTreeToMemory(f.root, f.info);
  ASSERT_EQ(mended.size(), original.bytes.size());
  const auto at = std::mismatch(mended.begin(), mended.end(), original.bytes.begin());
  EXPECT_TRUE(at.first == mended.end())
      << "differs from the sample from byte " << (at.first - mended.begin());
}

// The engine with its NIF vertices scaled as the files' exporter scaled them: by the decimal 0.0143
// in double precision, each coordinate rounded to float once.
class DecimalScaleEngine : public NifCollisionUtility {
 public:
  int32_t getGeometryFromTriShape(nif::Ref<nif::NiTriShape> shape, GeometryList& out,
                                  TransformStack& stack) override {
    const size_t before = out.size();
    const int32_t n = NifCollisionUtility::getGeometryFromTriShape(shape, out, stack);
    if (out.size() == before) return n;
    const std::vector<nif::Vector3> vertices =
        nif::DynamicCast<nif::NiTriShapeData>(shape->GetData())->GetVertices();
    stack.push_back(shape->GetLocalTransform());
    hkGeometry& g = out.back();
    for (size_t i = 0; i < vertices.size(); ++i) {
      nif::Vector3 v = vertices[i];
      for (size_t k = stack.size(); k-- > 0;) v = stack[k] * v;
      g.m_vertices[int(i)].set(float(double(v.x) * 0.0143), float(double(v.y) * 0.0143),
                               float(double(v.z) * 0.0143), 0.0f);
    }
    stack.pop_back();
    return n;
  }
};

// Converts every sample with `Engine` and hands the written chain and the file's to `check`.
template <class Engine, class Check>
void convertEachSample(Check check) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(tess_test::sharedPath(kFolder))) {
    if (entry.path().extension() != ".nif") continue;
    ++files;
    const std::string sample = entry.path().string();
    SCOPED_TRACE(sample);
    const Chain original = readChain(sample);
    ASSERT_TRUE(original.data && original.tree);
    ASSERT_FALSE(original.data->GetChunkMaterials().empty());

    tess_test::TempDir dir("chunked-sample");
    const std::string templ = dir.file("template.nif");
    const std::string mesh = dir.file("mesh.nif");
    std::filesystem::copy_file(sample, templ);
    std::filesystem::copy_file(sample, mesh);
    std::filesystem::permissions(mesh, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);

    Engine engine;
    engine.setCollTypeHandling(COLL_TYPE_MESH_DATA);
    MaterialMap materials{{-1, original.data->GetChunkMaterials()[0].skyrimMaterial}};
    engine.setMaterialHandling(MAT_HANDLING_SINGLE, materials);
    const int32_t result = engine.addCollision(sample, mesh, templ);
    std::string log;
    for (const std::string& line : engine.getUserMessages()) log += line + "\n";
    ASSERT_EQ(result, 0) << log;

    Chain written = readChain(mesh);
    ASSERT_TRUE(written.data && written.tree);
    check(written, original);
  }
  if (files == 0) GTEST_SKIP() << "no sample in " << tess_test::sharedPath(kFolder);
}

TEST(ChunkedSampleConversion, WithTheExportersScaleTheWholeFileIsWrittenAgainByteForByte) {
  TESS_REQUIRE_SHARED(kFolder);
  convertEachSample<DecimalScaleEngine>([](Chain& written, const Chain& original) {
    EXPECT_EQ(compareData(*written.data, *original.data, 0), 0);
    compareMopp(*written.tree, *original.tree);
    expectTheWholeFile(written, original, false);
  });
}

TEST(ChunkedSampleConversion, WithOurScaleOnlyVerticesAtAGridHalfAndTheCodeOverThemDiffer) {
  TESS_REQUIRE_SHARED(kFolder);
  convertEachSample<NifCollisionUtility>([](Chain& written, const Chain& original) {
    const int moved = compareData(*written.data, *original.data, 1);
    std::printf("[ sample   ] %d chunk vertex entries one grid step from the file's\n", moved);
    expectTheWholeFile(written, original, true);
  });
}

}  // namespace
