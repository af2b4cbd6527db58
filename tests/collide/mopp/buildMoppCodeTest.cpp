/*
 * Tests the mesh-to-code builder end to end. It covers settings defaults, chunked and unchunked
 * layout checked by the validator, queries checked against exact triangle-box tests, the failure
 * reason returned when no code is built, and byte-for-byte repeatability. Most builds go through
 * systemSettings, which differs from the defaults only by turning on chunk subdivision. Custom
 * mediators drive the builder directly, either to claim an oversized primitive count or to throw
 * std::bad_alloc in the middle of the parallel split. A compressed mesh with both chunk and
 * big-triangle keys checks that children are decoded once and that every key comes back from the
 * code.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "MoppCodeValidator.h"
#include "MoppDisassembler.h"
#include "MoppTestMeshes.h"
#include "collide/compressed_mesh/hkpCompressedMeshShape.h"
#include "collide/mopp/MoppCodeBuilder.h"
#include "collide/mopp/buildMoppCode.h"
#include "collide/mopp/hkpMoppCachedShapeMediator.h"
#include "collide/mopp/hkpMoppCode.h"
#include "collide/mopp/hkpMoppShapeMediator.h"
#include "kit/KitRef.h"

namespace {

using Bytes = std::vector<hkUint8>;

// Every other field stays at the values the Defaults test pins down.
MoppBuildSettings systemSettings() {
  MoppBuildSettings settings;
  settings.m_chunkSubdivision = true;
  return settings;
}

Bytes bytesOf(const hkpMoppCode* code) {
  return Bytes(code->m_data.begin(), code->m_data.end());
}

TEST(MoppBuildSettings, Defaults) {
  const MoppBuildSettings s;
  EXPECT_EQ(s.getTriangleAxisTolerance().x, 0.05f);
  EXPECT_EQ(s.getTriangleAxisTolerance().y, 0.05f);
  EXPECT_EQ(s.getTriangleAxisTolerance().z, 0.05f);
  EXPECT_EQ(s.getTriangleAxisTolerance().w, 0.0f);
  EXPECT_EQ(s.getNodeRelativeTolerance(), 0.4f);
  EXPECT_EQ(s.getNodeAbsoluteTolerance(), 0.1f);
  EXPECT_EQ(s.getTriangleTolerance(), 0.3f);
  EXPECT_TRUE(s.m_useShapeKeys);
  EXPECT_TRUE(s.m_primitiveSplitting);
  EXPECT_FALSE(s.m_chunkSubdivision);
  EXPECT_TRUE(s.m_interleavedBuilding);
  EXPECT_FALSE(s.m_cacheExtents);
}

// Code over generated meshes: sound chunked layout, every touching triangle reported.
TEST(buildMoppCode, MeshesGiveSoundConservativeCode) {
  // For grids, size is the side n, giving 2n² triangles: 23 gives 1058 and 317 gives 200978. For
  // rooms it is n with 12n² triangles: 13 gives 2028 and 41 gives 20172. For soups it is the
  // triangle count itself.
  struct Case {
    const char* name;
    KitRef<hkpSimpleMeshShape> (*make)(int);
    int size;
  } cases[] = {
      {"grid 1k", [](int n) { return mopp_test::makeGrid(n); }, 23},
      {"grid 20k", [](int n) { return mopp_test::makeGrid(n); }, 100},
      {"room 2k", [](int n) { return mopp_test::makeBoxRoom(n); }, 13},
      {"room 20k", [](int n) { return mopp_test::makeBoxRoom(n); }, 41},
      {"soup 1k", [](int n) { return mopp_test::makeSoup(n, 7); }, 1000},
      {"soup 30k", [](int n) { return mopp_test::makeSoup(n, 8); }, 30000},
      {"grid 200k", [](int n) { return mopp_test::makeGrid(n, 0.5f); }, 317},
  };
  for (const Case& c : cases) {
    KitRef<hkpSimpleMeshShape> mesh(c.make(c.size));
    KitRef<hkpMoppCode> code = buildMoppCode(mesh.get(), systemSettings()).code;
    ASSERT_NE(code.get(), nullptr) << c.name;
    EXPECT_EQ(code->m_buildType, hkpMoppCode::BUILT_WITH_CHUNK_SUBDIVISION);
    const MoppValidationReport report = MoppCodeValidator::validate(*code.get());
    ASSERT_TRUE(report.ok()) << c.name << "\n" << report.errorText();
    // Every triangle is reported by a box over everything.
    const std::set<hkUint32> keys(report.keys.begin(), report.keys.end());
    // The keys are collected into a set so that repeated keys cannot inflate the count; the number
    // of distinct keys must equal the triangle count.
    EXPECT_EQ(int(keys.size()), mesh->m_triangles.getSize()) << c.name;

    const mopp_test::ConservativenessResult r =
        mopp_test::checkConservative(*mesh.get(), code.get(), mopp_test::makeQueryBoxes(*mesh.get(), 150, 3));
    EXPECT_EQ(r.missing, 0) << c.name;
    ::testing::Test::RecordProperty(std::string("tightness ") + c.name, std::to_string(r.tightness()));
    std::printf("%-10s %7d triangles, %7d bytes, %4zu chunks, tightness %.3f\n", c.name,
                mesh->m_triangles.getSize(), code->getCodeSize(), report.chunkStarts.size(), r.tightness());
  }
}

// The expected offset xyz is the low corner of the widened vertices. offset.w is 254 divided by
// the widest widened extent m, times 65536.
TEST(buildMoppCode, OriginAndScaleComeFromTheWidenedTriangles) {
  KitRef<hkpSimpleMeshShape> mesh(mopp_test::makeSoup(500, 21));
  // Move the soup away from the origin so that the offsets are not round numbers.
  for (hkVector4& v : mesh->m_vertices) v.set(v.x * 1.7f - 123.4f, v.y * 0.3f + 55.5f, v.z - 0.01f);
  KitRef<hkpMoppCode> code = buildMoppCode(mesh.get(), systemSettings()).code;
  ASSERT_NE(code.get(), nullptr);

  // A triangle's extent is its vertices' widened by the radius 0.05 at each end.
  float lo[3], hi[3];
  for (int i = 0; i < 3; ++i) {
    lo[i] = std::numeric_limits<float>::max();
    hi[i] = -lo[i];
  }
  for (const hkVector4& v : mesh->m_vertices) {
    for (int i = 0; i < 3; ++i) {
      // The bounds are computed in double and rounded once, so EXPECT_EQ can compare them exactly
      // with the builder's floats.
      lo[i] = std::min(lo[i], float(double(v(i)) - double(0.05f)));
      hi[i] = std::max(hi[i], float(double(v(i)) + double(0.05f)));
    }
  }
  float m = 0.0f;
  for (int i = 0; i < 3; ++i) m = std::max(m, float(double(hi[i]) - double(lo[i])));
  const hkVector4& offset = code->m_info.m_offset;
  EXPECT_EQ(offset.x, lo[0]);
  EXPECT_EQ(offset.y, lo[1]);
  EXPECT_EQ(offset.z, lo[2]);
  // For example, m = 127 gives 254 / 127 * 65536 = 131072.
  EXPECT_EQ(offset.w, float(254.0 / double(m) * 65536.0));
}

TEST(buildMoppCode, ChunkedCodeIsPaddedToSixteenBytesWithCD) {
  KitRef<hkpSimpleMeshShape> mesh(mopp_test::makeGrid(30));
  KitRef<hkpMoppCode> code = buildMoppCode(mesh.get(), systemSettings()).code;
  ASSERT_NE(code.get(), nullptr);
  EXPECT_EQ(code->getCodeSize() % 16, 0);
  const MoppValidationReport report = MoppCodeValidator::validate(*code.get());
  ASSERT_TRUE(report.ok()) << report.errorText();
  ASSERT_GT(report.chunkStarts.size(), 2u);
  // Every byte outside the instructions is padding, and each chunk's padding ends at the next chunk.
  std::vector<char> covered(size_t(code->getCodeSize()), 0);
  // Marks every byte that some walked instruction occupies.
  for (const MoppWalkedInstruction& in : report.instructions)
    std::fill(covered.begin() + in.address, covered.begin() + in.address + in.length, 1);
  for (int i = 0; i < code->getCodeSize(); ++i) {
    if (!covered[size_t(i)]) {
      // Every byte not marked must be the 0xCD filler.
      EXPECT_EQ(code->m_data[i], 0xCD) << i;
    }
  }
  for (size_t k = 0; k < report.chunkStarts.size(); ++k) {
    // Each chunk start must be 16-aligned and must land on an instruction byte rather than on
    // padding.
    EXPECT_EQ(report.chunkStarts[k] % 16, 0u);
    EXPECT_TRUE(covered[report.chunkStarts[k]]);
  }
}

TEST(buildMoppCode, WithoutChunkSubdivisionTheCodeIsOnePiece) {
  KitRef<hkpSimpleMeshShape> mesh(mopp_test::makeGrid(30));
  MoppBuildSettings settings;  // defaults: no chunks, interleaved building asked for
  KitRef<hkpMoppCode> code = buildMoppCode(mesh.get(), settings).code;
  ASSERT_NE(code.get(), nullptr);
  EXPECT_EQ(code->m_buildType, hkpMoppCode::BUILT_WITHOUT_CHUNK_SUBDIVISION);
  const MoppValidationReport report = MoppCodeValidator::validate(*code.get());
  ASSERT_TRUE(report.ok()) << report.errorText();
  EXPECT_EQ(report.chunkStarts, std::vector<uint32_t>{0});
  int instructionBytes = 0;
  for (const MoppWalkedInstruction& in : report.instructions) instructionBytes += in.length;
  // Unchunked code is only padded to 4 bytes: 37 instruction bytes give a 40-byte code.
  EXPECT_EQ(code->getCodeSize(), (instructionBytes + 3) & ~3);
  const mopp_test::ConservativenessResult r =
      mopp_test::checkConservative(*mesh.get(), code.get(), mopp_test::makeQueryBoxes(*mesh.get(), 100, 5));
  EXPECT_EQ(r.missing, 0);
}

// A build without code says why: the caller's message depends on it.
TEST(buildMoppCode, NoCodeComesWithItsReason) {
  KitRef<hkpSimpleMeshShape> empty(new hkpSimpleMeshShape());
  // An empty mesh and a null container must both give NO_PRIMITIVES and no code.
  for (const MoppBuildResult& r :
       {buildMoppCode(empty.get(), systemSettings()), buildMoppCode(nullptr, systemSettings())}) {
    EXPECT_FALSE(r.code);
    EXPECT_EQ(r.failure, MoppBuildFailure::NO_PRIMITIVES);
  }

  const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity()};
  for (float value : bad) {
    // The vertex is shared by neighbouring triangles of the 8 x 8 grid (128 triangles), so the bad
    // value reaches several extents, near the start and farther in.
    for (int triangle : {0, 40}) {
      KitRef<hkpSimpleMeshShape> mesh(mopp_test::makeGrid(8));
      const int vertex = mesh->m_triangles[triangle].m_b;
      mesh->m_vertices[vertex].y = value;
      const MoppBuildResult r = buildMoppCode(mesh.get(), systemSettings());
      EXPECT_FALSE(r.code) << value << " in triangle " << triangle;
      EXPECT_EQ(r.failure, MoppBuildFailure::NON_FINITE_EXTENT) << value << " in triangle " << triangle;
    }
  }

  // A healthy grid must report NONE, which confirms the failure values above come from the bad
  // input.
  KitRef<hkpSimpleMeshShape> grid(mopp_test::makeGrid(8));
  const MoppBuildResult built = buildMoppCode(grid.get(), systemSettings());
  EXPECT_TRUE(built.code);
  EXPECT_EQ(built.failure, MoppBuildFailure::NONE);
}

// A mediator that claims more children than one work block can hold.
class HugeMediator : public hkpMoppShapeMediator {
 public:
  explicit HugeMediator(const hkpShapeContainer* container) : hkpMoppShapeMediator(container) {
    makeUncounted();
  }
  // Only the count is overridden; the real grid has 8 triangles, so anything the builder did
  // before checking the count would reach the real mesh.
  int primitiveCount() override { return 1 << 30; }
};

TEST(MoppCodeBuilder, TooManyChildrenForOneWorkBlockAreRefusedBeforeAnyAllocation) {
  KitRef<hkpSimpleMeshShape> mesh(mopp_test::makeGrid(2));
  HugeMediator mediator(mesh.get());
  MoppCodeBuilder builder(HK_MOPP_MT_LANDSCAPE);
  const MoppChunkingSettings chunking;
  builder.setChunkingSettings(&chunking);
  // workBufferSize reports INT_MAX for a count that does not fit, and compileTree and the front
  // end must both return TOO_MANY_PRIMITIVES.
  EXPECT_EQ(builder.workBufferSize(&mediator), std::numeric_limits<int>::max());
  const MoppBuildResult r = builder.compileTree(&mediator, nullptr, 0);
  EXPECT_FALSE(r.code);
  EXPECT_EQ(r.failure, MoppBuildFailure::TOO_MANY_PRIMITIVES);
  const MoppBuildResult viaFrontEnd = buildMoppCodeWithMediator(&mediator, mesh.get(), systemSettings());
  EXPECT_EQ(viaFrontEnd.failure, MoppBuildFailure::TOO_MANY_PRIMITIVES);
}

TEST(buildMoppCode, OneTriangleIsOneTerminal) {
  KitRef<hkpSimpleMeshShape> mesh(new hkpSimpleMeshShape());
  mesh->m_vertices.pushBack(hkVector4(0, 0, 0));
  mesh->m_vertices.pushBack(hkVector4(2, 0, 0));
  mesh->m_vertices.pushBack(hkVector4(0, 1, 0));
  mesh->m_triangles.expandOne() = hkpSimpleMeshShape::Triangle{0, 1, 2, 0};
  KitRef<hkpMoppCode> code = buildMoppCode(mesh.get(), systemSettings()).code;
  ASSERT_NE(code.get(), nullptr);
  // Widened by 0.05 the triangle is 2.1 x 1.1 x 0.1: double cuts z, y, x up to 0.1 / 2.1 and
  // 1.1 / 2.1 of 254 steps (rounded up) and 255, terminal 0, padding.
  const Bytes expected = {0x28, 0x00, 13,   0x27, 0x00, 134,  0x26, 0x00,
                          0xFF, 0x30, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD};
  EXPECT_EQ(bytesOf(code.get()), expected) << MoppDisassembler::disassemble(*code.get());
}

TEST(buildMoppCode, CachedExtentsGiveTheSameCode) {
  KitRef<hkpSimpleMeshShape> mesh(mopp_test::makeSoup(3000, 11));
  MoppBuildSettings settings = systemSettings();
  KitRef<hkpMoppCode> plain = buildMoppCode(mesh.get(), settings).code;
  settings.m_cacheExtents = true;
  KitRef<hkpMoppCode> cached = buildMoppCode(mesh.get(), settings).code;
  ASSERT_NE(plain.get(), nullptr);
  ASSERT_NE(cached.get(), nullptr);
  // Caching extents must change neither the bytes nor the scale.
  EXPECT_EQ(bytesOf(plain.get()), bytesOf(cached.get()));
  EXPECT_EQ(plain->m_info.m_offset.w, cached->m_info.m_offset.w);
}

TEST(buildMoppCode, WithoutPrimitiveSplittingEveryTriangleHasOneTerminal) {
  KitRef<hkpSimpleMeshShape> mesh(mopp_test::makeSoup(4000, 12));
  MoppBuildSettings settings = systemSettings();
  settings.m_primitiveSplitting = false;
  KitRef<hkpMoppCode> code = buildMoppCode(mesh.get(), settings).code;
  ASSERT_NE(code.get(), nullptr);
  const MoppValidationReport report = MoppCodeValidator::validate(*code.get());
  ASSERT_TRUE(report.ok()) << report.errorText();
  // With splitting off, the terminal count must equal the triangle count exactly.
  EXPECT_EQ(report.terminalCount, mesh->m_triangles.getSize());
  const mopp_test::ConservativenessResult r =
      mopp_test::checkConservative(*mesh.get(), code.get(), mopp_test::makeQueryBoxes(*mesh.get(), 100, 6));
  EXPECT_EQ(r.missing, 0);
}

TEST(MoppCodeBuilder, MissingOrSmallWorkBlockGivesTheSameCode) {
  KitRef<hkpSimpleMeshShape> mesh(mopp_test::makeSoup(2000, 13));
  // ownBlock passes nullptr so the builder gets no block from the caller. shortBy hands over a
  // block that is that many bytes below the reported size.
  auto compile = [&](bool ownBlock, int shortBy) {
    hkpMoppShapeMediator mediator(mesh.get());
    mediator.makeUncounted();
    MoppCodeBuilder builder(HK_MOPP_MT_LANDSCAPE);
    const MoppChunkingSettings chunking;
    builder.setChunkingSettings(&chunking);
    const int size = builder.workBufferSize(&mediator);
    std::vector<char> block(size_t(size) + 16);
    // Moves forward to the next 16-byte boundary. An address ending in 8 moves by 8, and an
    // aligned one by 0 thanks to the outer % 16. The extra 16 bytes in the vector leave room for
    // this move.
    void* aligned = block.data() + (16 - reinterpret_cast<uintptr_t>(block.data()) % 16) % 16;
    const MoppBuildResult r = builder.compileTree(&mediator, ownBlock ? nullptr : aligned, size - shortBy);
    EXPECT_TRUE(r.code);
    return r.code ? bytesOf(r.code.get()) : Bytes();
  };
  const Bytes reference = compile(false, 0);
  EXPECT_FALSE(reference.empty());
  EXPECT_EQ(compile(true, 0), reference);
  // A block one byte too small must still give the same bytes as a full-size block.
  EXPECT_EQ(compile(false, 1), reference);
}

// Throws std::bad_alloc from the projection of one range below the root, as memory running out
// inside a piece of the split would.
class FailingMediator : public hkpMoppShapeMediator {
 public:
  FailingMediator(const hkpShapeContainer* container, int failAt, bool lowerHalfOnly)
      : hkpMoppShapeMediator(container), m_failAt(failAt), m_lowerHalfOnly(lowerHalfOnly) {
    makeUncounted();
  }
  void projectAndStore(const hkVector4& direction, int directionIndex, MoppPrimitiveRecord* records,
                       int count, float& outMin, float& outMax) override {
    // A projection over every record is a root projection; its record pointer is saved for the
    // check below.
    if (count == primitiveCount()) {
      m_rootRecords = records;
    } else if (!m_lowerHalfOnly || records == m_rootRecords.load()) {
      // The lower half of a split starts at its parent's first record.
      if (m_calls.fetch_add(1) + 1 == m_failAt) throw std::bad_alloc();
    }
    hkpMoppShapeMediator::projectAndStore(direction, directionIndex, records, count, outMin, outMax);
  }
  std::atomic<int> m_calls{0};

 private:
  const int m_failAt;
  const bool m_lowerHalfOnly;
  // Atomic because it is written by the root's projection and read by the threads splitting the
  // halves.
  std::atomic<MoppPrimitiveRecord*> m_rootRecords{nullptr};
};

// The root's two halves are split in parallel; a throw inside either leaves through the whole
// compile. Every object and block of the compile is given back on the way (the leak checker of the
// sanitizer build sees to that), and the next build is as if nothing had happened.
TEST(buildMoppCode, OutOfMemoryInsideTheParallelSplitLeaksNothing) {
  KitRef<hkpSimpleMeshShape> mesh(mopp_test::makeSoup(6000, 14));
  const KitRef<hkpMoppCode> reference = buildMoppCode(mesh.get(), systemSettings()).code;
  ASSERT_TRUE(reference);
  struct Case {
    const char* name;
    int failAt;
    bool lowerHalfOnly;
  } cases[] = {
      {"first projection of the root's lower half", 1, true},
      {"deep inside the nested splits", 400, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FailingMediator mediator(mesh.get(), c.failAt, c.lowerHalfOnly);
    EXPECT_THROW(static_cast<void>(buildMoppCodeWithMediator(&mediator, mesh.get(), systemSettings())),
                 std::bad_alloc);
    // GE rather than EQ, because other threads may count further calls before the throw leaves the
    // compile.
    EXPECT_GE(mediator.m_calls.load(), c.failAt);
    const KitRef<hkpMoppCode> again = buildMoppCode(mesh.get(), systemSettings()).code;
    ASSERT_TRUE(again);
    // The next build must match the reference byte for byte, so nothing from the failed compile
    // carries over.
    EXPECT_EQ(bytesOf(again.get()), bytesOf(reference.get()));
  }
}

// Fingerprint of the code's bytes, origin and scale.
hkUint64 fingerprint(const hkpMoppCode* code) {
  hkUint64 h = 1469598103934665603ull;
  // 64-bit FNV-1a: each byte is xored into h, then h is multiplied by the prime.
  auto mix = [&h](hkUint8 b) { h = (h ^ b) * 1099511628211ull; };
  for (hkUint8 b : code->m_data) mix(b);
  for (int i = 0; i < 4; ++i) {
    hkUint32 bits;
    const float f = code->m_info.m_offset(i);
    std::memcpy(&bits, &f, 4);
    // Each offset float is fed as its bit pattern, low byte first, so 0.0 and -0.0 give different
    // fingerprints.
    for (int k = 0; k < 4; ++k) mix(hkUint8(bits >> (8 * k)));
  }
  return h;
}

TEST(buildMoppCode, SameInputSameBytes) {
  // Fixed fingerprints: the normal and the sanitizer build must both produce these bytes.
  struct Case {
    const char* name;
    KitRef<hkpSimpleMeshShape> (*make)();
    hkUint64 expected;
  } cases[] = {
      {"grid", [] { return mopp_test::makeGrid(40); }, 0x16924c18d0b1f59dull},
      {"room", [] { return mopp_test::makeBoxRoom(12); }, 0x436ec709f2ffab20ull},
      {"soup", [] { return mopp_test::makeSoup(3000, 99); }, 0xfb10e67c8bb205c8ull},
  };
  for (const Case& c : cases) {
    KitRef<hkpSimpleMeshShape> mesh(c.make());
    KitRef<hkpMoppCode> first = buildMoppCode(mesh.get(), systemSettings()).code;
    KitRef<hkpMoppCode> second = buildMoppCode(mesh.get(), systemSettings()).code;
    ASSERT_NE(first.get(), nullptr);
    ASSERT_NE(second.get(), nullptr);
    // Two builds of the same mesh must match each other, not just the stored fingerprint.
    EXPECT_EQ(bytesOf(first.get()), bytesOf(second.get())) << c.name;
    EXPECT_EQ(fingerprint(first.get()), c.expected) << c.name;
  }
}

}  // namespace

namespace {

// A compressed mesh of 30 chunks, each a bumpy 10 x 10 grid of quads held as plain triangle
// lists, and 40 big triangles across it: keys of both kinds, far apart.
KitRef<hkpCompressedMeshShape> makeCompressedMesh() {
  KitRef<hkpCompressedMeshShape> shape(new hkpCompressedMeshShape(17, hkDefaultConvexRadius));
  shape->m_error = 0.01f;
  shape->m_materialType = hkpCompressedMeshShape::MATERIAL_SINGLE_VALUE_PER_CHUNK;
  hkQsTransform identity;
  identity.setIdentity();
  shape->m_transforms.pushBack(identity);
  // A 6 x 5 layout of chunks, each offset by 10 units in x and y.
  for (int cy = 0; cy < 5; ++cy) {
    for (int cx = 0; cx < 6; ++cx) {
      hkpCompressedMeshShape::Chunk chunk;
      chunk.m_offset = hkVector4(10.0f * cx, 10.0f * cy, 0.0f);
      for (int j = 0; j <= 10; ++j) {
        for (int i = 0; i <= 10; ++i) {
          // The height runs from 50 to 350 and is truncated when cast to hkUint16.
          const double h = 200.0 + 150.0 * std::sin(0.3 * (cx * 10 + i)) * std::cos(0.2 * (cy * 10 + j));
          chunk.m_vertices.pushBack(hkUint16(i * 100));
          chunk.m_vertices.pushBack(hkUint16(j * 100));
          chunk.m_vertices.pushBack(hkUint16(h));
        }
      }
      for (int j = 0; j < 10; ++j) {
        for (int i = 0; i < 10; ++i) {
          // The chunk holds an 11 x 11 vertex lattice, so a + 1 is the next column, a + 11 the
          // next row and a + 12 the diagonal. For i = j = 0 this gives triangles (0,1,12) and
          // (0,12,11), 200 triangles per chunk.
          const hkUint16 a = hkUint16(j * 11 + i);
          const hkUint16 quad[6] = {a, hkUint16(a + 1),  hkUint16(a + 12),
                                    a, hkUint16(a + 12), hkUint16(a + 11)};
          for (hkUint16 q : quad) chunk.m_indices.pushBack(q);
        }
      }
      chunk.m_transformIndex = 0;
      shape->m_chunks.pushBack(chunk);
    }
  }
  for (int t = 0; t < 40; ++t) {
    hkpCompressedMeshShape::BigTriangle big;
    const float x = 1.5f * t;
    // Each big triangle adds three new vertices, so its indices are 3t, 3t + 1 and 3t + 2.
    big.m_a = hkUint16(shape->m_bigVertices.getSize());
    shape->m_bigVertices.pushBack(hkVector4(x, 0.0f, -5.0f));
    big.m_b = hkUint16(shape->m_bigVertices.getSize());
    shape->m_bigVertices.pushBack(hkVector4(x + 1.0f, 50.0f, -5.0f));
    big.m_c = hkUint16(shape->m_bigVertices.getSize());
    shape->m_bigVertices.pushBack(hkVector4(x, 25.0f, 10.0f));
    big.m_transformIndex = 0;
    shape->m_bigTriangles.pushBack(big);
  }
  return shape;
}

// Children are decoded once, when the records are filled: every projection after that, of records
// in any order and of split copies, on ranges long enough to be projected on several threads, is the
// one of the child's own shape, for a plain mesh (whose children are its vertices) and a
// compressed mesh (decoded once).
void expectProjectionsOfTheChildShapes(const hkpShapeContainer* mesh) {
  MoppCutDirection table[MoppCutDirection::TABLE_SIZE];
  MoppCutDirection::fillTable(table);
  hkpMoppShapeMediator mediator(mesh);
  mediator.makeUncounted();
  // One spare record at the end receives the piece that splitPrimitive produces.
  std::vector<MoppPrimitiveRecord> records(size_t(mediator.primitiveCount()) + 1);
  mediator.fillPrimitives(records.data());
  mediator.splitPrimitive(&records[7], table[4].m_normal, 0.0f, 3, &records.back());
  // Reverses every record except the spare, so the records are no longer in fill order.
  std::reverse(records.begin(), records.end() - 1);
  const int count = int(records.size());
  hkpShapeBuffer buffer;
  for (int d = 0; d < MoppCutDirection::TABLE_SIZE; ++d) {
    float lo = 0, hi = 0, extentLo = 0, extentHi = 0;
    mediator.projectExtent(table[d].m_normal, d, records.data(), count, extentLo, extentHi);
    mediator.projectAndStore(table[d].m_normal, d, records.data(), count, lo, hi);
    int wrong = 0;
    float expectedLo = 0, expectedHi = 0;
    for (int i = 0; i < count; ++i) {
      float min, max;
      // Recomputes each record's range straight from its child shape; any record whose stored
      // range differs is counted as wrong.
      hkpMoppShapeMediator::projectShape(mesh->getChildShape(records[size_t(i)].m_key, buffer),
                                         table[d].m_normal, min, max);
      wrong += records[size_t(i)].m_min != min || records[size_t(i)].m_max != max;
      // The first record sets the expected range, and later ones widen it.
      if (i == 0 || min < expectedLo) expectedLo = min;
      if (i == 0 || max > expectedHi) expectedHi = max;
    }
    EXPECT_EQ(wrong, 0) << "direction " << d;
    EXPECT_EQ(lo, expectedLo);
    EXPECT_EQ(hi, expectedHi);
    // projectExtent must give the same range as projectAndStore over the same records.
    EXPECT_EQ(extentLo, expectedLo);
    EXPECT_EQ(extentHi, expectedHi);
  }
  // The 7s show any slot left unwritten. Exactly one property is expected, and it must be 0.
  hkUint32 values[hkpMoppMediator::MAX_PRIMITIVE_PROPERTIES] = {7, 7, 7, 7};
  EXPECT_EQ(mediator.primitiveProperties(records[3], values), 1);
  EXPECT_EQ(values[0], 0u);
}

TEST(hkpMoppShapeMediator, ProjectsEveryRecordAsItsChildShape) {
  KitRef<hkpSimpleMeshShape> plain(mopp_test::makeSoup(40000, 21));
  expectProjectionsOfTheChildShapes(plain.get());
  const KitRef<hkpCompressedMeshShape> compressed = makeCompressedMesh();
  expectProjectionsOfTheChildShapes(compressed.get());
}

TEST(buildMoppCode, CompressedMeshKeysComeBackFromTheCode) {
  const KitRef<hkpCompressedMeshShape> shape = makeCompressedMesh();
  KitRef<hkpMoppCode> code = buildMoppCode(shape.get(), systemSettings()).code;
  ASSERT_NE(code.get(), nullptr);
  const MoppValidationReport report = MoppCodeValidator::validate(*code.get());
  ASSERT_TRUE(report.ok()) << report.errorText();
  const mopp_test::DecodedMesh decoded = mopp_test::decodeTriangles(*shape.get());
  // 30 chunks of 200 triangles plus 40 big triangles make 6040 keys.
  ASSERT_EQ(decoded.keys.size(), 30u * 200u + 40u);
  EXPECT_EQ(std::set<hkUint32>(report.keys.begin(), report.keys.end()),
            std::set<hkUint32>(decoded.keys.begin(), decoded.keys.end()));
  const mopp_test::ConservativenessResult r =
      mopp_test::checkConservative(*shape.get(), code.get(), mopp_test::makeQueryBoxes(decoded, 150, 9));
  EXPECT_EQ(r.missing, 0);
  // The code may report at most 20% more keys than the number of triangles that truly touch the
  // query boxes.
  EXPECT_LT(r.tightness(), 1.2);
}

}  // namespace
