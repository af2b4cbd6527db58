#include <gtest/gtest.h>
#include <tbb/global_control.h>
#include <tbb/info.h>

#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "BuilderTestSupport.h"
#include "GeneratedMeshes.h"
#include "collide/mopp/buildMoppCode.h"
#include "collide/mopp/hkpMoppBvTreeShape.h"
#include "collide/mopp/hkpMoppCode.h"
#include "kit/hkpTriangleUtil.h"

using namespace builder_test;
using namespace generated_meshes;

namespace {

typedef hkpCompressedMeshShape Mesh;

// Snap (a step toward zero for negatives), big-vertex merge and T-junction projection together
// move a corner by well under this on every axis.
constexpr float kCornerTolerance = 0.003f;

struct Expected {
  hkVector4 v[3];
  int material;
  bool robust;  // sure to survive: a T-junction move can collapse a triangle, which is then dropped
};

bool isRobust(const hkVector4* v) {
  for (int i = 0; i < 3; ++i) {
    const hkVector4& p = v[i];
    const hkVector4& q = v[(i + 1) % 3];
    const float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
    if (dx * dx + dy * dy + dz * dz < 1e-4f) return false;
  }
  return !isTriangleDegenerate(v[0], v[1], v[2], 1e-5f);
}

constexpr double kCell = 0.05;

long long cellIndex(float v) {
  return (long long)std::floor(v / kCell);
}
long long cellKey(long long i, long long j, long long k) {
  return (i * 73856093LL) ^ (j * 19349663LL) ^ (k * 83492791LL);
}

hkVector4 centroid(const hkVector4* v) {
  return hkVector4((v[0].x + v[1].x + v[2].x) / 3, (v[0].y + v[1].y + v[2].y) / 3,
                   (v[0].z + v[1].z + v[2].z) / 3);
}

bool near3(const hkVector4& a, const hkVector4& b) {
  return std::fabs(a.x - b.x) <= kCornerTolerance && std::fabs(a.y - b.y) <= kCornerTolerance &&
         std::fabs(a.z - b.z) <= kCornerTolerance;
}

// True when the decoded corners are the expected ones in the same cyclic order (same winding).
bool sameTriangle(const hkVector4* decoded, const hkVector4* expected) {
  for (int r = 0; r < 3; ++r)
    if (near3(decoded[0], expected[r]) && near3(decoded[1], expected[(r + 1) % 3]) &&
        near3(decoded[2], expected[(r + 2) % 3]))
      return true;
  return false;
}

hkUint32 materialOfKey(const Mesh& mesh, hkpShapeKey key) {
  const hkUint32 section = key >> mesh.m_bitsPerWIndex;
  if (section == 0) return mesh.m_bigTriangles[int(key & mesh.m_wIndexMask)].m_material;
  const Mesh::Chunk& c = mesh.m_chunks[int(section - 1)];
  return c.m_reference == Mesh::NO_INDEX ? c.m_materialInfo : mesh.m_chunks[c.m_reference].m_materialInfo;
}

// Builds as the conversion does and keeps, per geometry, where each T-junction vertex ended.
KitRef<Mesh> buildRecordingJunctions(hkpCompressedMeshShapeBuilder& builder,
                                     const std::vector<const hkGeometry*>& inputs,
                                     std::vector<std::unordered_map<int, hkVector4>>& moved) {
  KitRef<Mesh> mesh = builder.startCompressedMesh(0.001f, Mesh::MATERIAL_SINGLE_VALUE_PER_CHUNK, 17);
  for (const hkGeometry* g : inputs) {
    const int subpart = builder.openSubpart(mesh.get());
    const int first = builder.getTJunctions().getSize();
    builder.addSubpartGeometry(*g, hkTransform::getIdentity(), mesh.get());
    moved.emplace_back();
    for (int i = first; i < builder.getTJunctions().getSize(); ++i)
      moved.back()[builder.getTJunctions()[i].m_vertexIndex] = builder.getTJunctions()[i].m_position;
    builder.closeSubpart(mesh.get());
    builder.placeSubpartInstance(subpart, hkTransform::getIdentity(), mesh.get(), nullptr);
  }
  return mesh;
}

// Every input triangle comes back exactly once with its winding and material, its corners within
// the snap error of the input (of where a T-junction vertex was moved); chunks keep to 255
// vertices; the bounds are the box of what decodes.
void checkRoundTrip(const std::vector<const hkGeometry*>& inputs,
                    const std::vector<std::unordered_map<int, hkVector4>>& moved, const Mesh& mesh) {
  std::vector<Expected> expected;
  for (size_t gi = 0; gi < inputs.size(); ++gi) {
    const hkGeometry& g = *inputs[gi];
    auto corner = [&](int v) {
      auto it = moved[gi].find(v);
      return it == moved[gi].end() ? g.m_vertices[v] : it->second;
    };
    for (const hkGeometry::Triangle& t : g.m_triangles) {
      Expected e{{corner(t.m_a), corner(t.m_b), corner(t.m_c)}, t.m_material, true};
      e.robust = isRobust(e.v);
      expected.push_back(e);
    }
  }
  std::unordered_multimap<long long, int> byCell;
  for (int i = 0; i < int(expected.size()); ++i) {
    const hkVector4 c = centroid(expected[i].v);
    byCell.emplace(cellKey(cellIndex(c.x), cellIndex(c.y), cellIndex(c.z)), i);
  }

  const std::vector<DecodedTriangle> decoded = decodeAll(mesh);
  std::vector<int> matches(expected.size(), 0);
  int unmatched = 0;
  hkAabb decodedBox;
  decodedBox.setEmpty();
  for (const DecodedTriangle& d : decoded) {
    for (const hkVector4& v : d.v) decodedBox.includePoint(v);
    const hkVector4 c = centroid(d.v);
    int found = -1;
    for (int dx = -1; dx <= 1 && found < 0; ++dx)
      for (int dy = -1; dy <= 1 && found < 0; ++dy)
        for (int dz = -1; dz <= 1 && found < 0; ++dz) {
          auto range =
              byCell.equal_range(cellKey(cellIndex(c.x) + dx, cellIndex(c.y) + dy, cellIndex(c.z) + dz));
          for (auto it = range.first; it != range.second; ++it)
            if (sameTriangle(d.v, expected[it->second].v)) {
              found = it->second;
              break;
            }
        }
    if (found < 0) {
      ++unmatched;
      continue;
    }
    ++matches[found];
    EXPECT_EQ(materialOfKey(mesh, d.key), hkUint32(expected[found].material)) << std::hex << d.key;
  }
  EXPECT_EQ(unmatched, 0);
  int missing = 0, repeated = 0, robust = 0;
  for (size_t i = 0; i < matches.size(); ++i) {
    robust += expected[i].robust;
    missing += expected[i].robust && matches[i] == 0;
    repeated += matches[i] > 1;
  }
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(repeated, 0);
  EXPECT_GE(robust, int(expected.size()) * 99 / 100);

  for (const Mesh::Chunk& c : mesh.m_chunks) EXPECT_LE(c.getNumVertices(), 255);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(mesh.m_bounds.m_min(i), decodedBox.m_min(i));
    EXPECT_EQ(mesh.m_bounds.m_max(i), decodedBox.m_max(i));
  }
  EXPECT_EQ(mesh.checkLimits(), Mesh::LIMITS_OK);
}

// The MOPP code over the built mesh reports every triangle for a box around it and for a point
// box at its centre.
void checkMoppConservative(const Mesh& mesh) {
  MoppBuildSettings settings;
  settings.m_chunkSubdivision = true;
  const MoppBuildResult mopp = buildMoppCode(mesh.getContainer(), settings);
  ASSERT_TRUE(mopp.code);
  const KitRef<hkpMoppBvTreeShape> tree(new hkpMoppBvTreeShape(&mesh, mopp.code.get()));
  int unreported = 0;
  hkInplaceArray<hkpShapeKey, 128> keys;
  for (const DecodedTriangle& d : decodeAll(mesh)) {
    hkAabb box;
    box.m_min = box.m_max = d.v[0];
    box.includePoint(d.v[1]);
    box.includePoint(d.v[2]);
    const hkVector4 c = centroid(d.v);
    const hkAabb boxes[2] = {box, hkAabb(c, c)};
    for (const hkAabb& b : boxes) {
      keys.clear();
      tree->queryKeysInAabb(b, keys);
      unreported += keys.indexOf(d.key) < 0;
    }
  }
  EXPECT_EQ(unreported, 0);
}

// The whole mesh as bytes, for comparing builds.
std::string meshBytes(const Mesh& mesh) {
  std::string out;
  auto put = [&](const void* p, size_t n) { out.append(static_cast<const char*>(p), n); };
  auto putArray = [&](const auto& a) {
    const int n = a.getSize();
    put(&n, 4);
    if (n) put(a.getData(), sizeof(a[0]) * size_t(n));
  };
  put(&mesh.m_bounds, sizeof(hkAabb));
  putArray(mesh.m_bigVertices);
  for (const Mesh::BigTriangle& t : mesh.m_bigTriangles) {
    put(&t.m_a, 6);
    put(&t.m_material, 4);
    put(&t.m_weldingInfo, 2);
    put(&t.m_transformIndex, 2);
  }
  for (const Mesh::Chunk& c : mesh.m_chunks) {
    put(&c.m_offset, 16);
    putArray(c.m_vertices);
    putArray(c.m_indices);
    putArray(c.m_stripLengths);
    put(&c.m_materialInfo, 4);
    put(&c.m_reference, 2);
    put(&c.m_transformIndex, 2);
  }
  return out;
}

struct Case {
  const char* name;
  std::vector<hkGeometry> geometries;
  bool expectJunctions;  // the soup may hold a few by chance, the terrain none
  unsigned long long digest = 0;
};

unsigned long long digest(const std::string& bytes) {
  unsigned long long h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char ch : bytes) {
    h ^= ch;
    h *= 1099511628211ull;
  }
  return h;
}

// The generated inputs, made one at a time so each runs as a test of its own.
Case makeCase(int which) {
  switch (which) {
    case 0: {
      Case c{"terrain 1k", std::vector<hkGeometry>(1), false, 0x72f4a0591a0bd78full};
      bumpyGrid(c.geometries[0], 25, 20, 0.7f);
      return c;
    }
    case 1: {
      Case c{"terrain 100k", std::vector<hkGeometry>(1), false, 0x2722f0ca410ba1e7ull};
      bumpyGrid(c.geometries[0], 250, 200, 0.9f);
      return c;
    }
    case 2: {
      Case c{"box with T-junctions 1k", std::vector<hkGeometry>(1), true, 0x22b7d010998c539aull};
      tJunctionBox(c.geometries[0], 4, 10.0);
      return c;
    }
    case 3: {
      Case c{"box with T-junctions 20k", std::vector<hkGeometry>(1), true, 0xe84a990ac323e0a6ull};
      tJunctionBox(c.geometries[0], 19, 80.0);
      return c;
    }
    case 4: {
      Case c{"random soup 30k", std::vector<hkGeometry>(1), false, 0x20ed121de94327d7ull};
      randomSoup(c.geometries[0], 30000, 11, 2000);
      return c;
    }
    default: {
      // Three materials: bands in one geometry, plus two more geometries with a material each.
      Case c{"three materials 10k", std::vector<hkGeometry>(3), true, 0x183ad5ef869d90a4ull};
      bumpyGrid(c.geometries[0], 60, 50, 0.8f, 3, 0);
      tJunctionBox(c.geometries[1], 6, 30.0, 1);
      randomSoup(c.geometries[2], 2000, 5, 50, 2);
      return c;
    }
  }
}

class BuilderRoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(BuilderRoundTrip, GeneratedMeshDecodesBackToItsTriangles) {
  const Case c = makeCase(GetParam());
  SCOPED_TRACE(c.name);
  std::vector<const hkGeometry*> inputs;
  for (const hkGeometry& g : c.geometries) inputs.push_back(&g);
  hkpCompressedMeshShapeBuilder builder;
  std::vector<std::unordered_map<int, hkVector4>> moved;
  const KitRef<Mesh> mesh = buildRecordingJunctions(builder, inputs, moved);
  if (c.expectJunctions) {
    EXPECT_GT(builder.getTJunctions().getSize(), 0);
  }
  EXPECT_EQ(builder.getLimitsResult(), Mesh::LIMITS_OK);
  checkRoundTrip(inputs, moved, *mesh);
  checkMoppConservative(*mesh);
  // Normal and sanitizer builds (and any machine) build the very same bytes.
  EXPECT_EQ(digest(meshBytes(*mesh)), c.digest)
      << "the built bytes changed; if that is intended, take the new digest";

  // The same input builds the same bytes.
  hkpCompressedMeshShapeBuilder again;
  const KitRef<Mesh> second = buildCompressedMesh(again, inputs);
  EXPECT_TRUE(meshBytes(*mesh) == meshBytes(*second));
}

INSTANTIATE_TEST_SUITE_P(Generated, BuilderRoundTrip, ::testing::Range(0, 6));

// The T-junction search and the chunks run on several threads: the bytes are the pinned ones on
// any number of them.
TEST(BuilderThreads, SameBytesOnAnyNumberOfThreads) {
  for (const int which : {3, 5}) {
    const Case c = makeCase(which);
    std::vector<const hkGeometry*> inputs;
    for (const hkGeometry& g : c.geometries) inputs.push_back(&g);
    for (const int threads : {1, 2, int(tbb::info::default_concurrency())}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " thread(s)");
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism, size_t(threads));
      hkpCompressedMeshShapeBuilder builder;
      const KitRef<Mesh> mesh = buildCompressedMesh(builder, inputs);
      EXPECT_EQ(digest(meshBytes(*mesh)), c.digest);
    }
  }
}

}  // namespace
