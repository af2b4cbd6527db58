/*
 * Checks how hkgpIndexedMesh links triangles along shared edges and how buildStrips turns the
 * linked triangles into strips, leftovers and an emitted order of triangle indices. Triangles go
 * in one by one through addTriangle, or as a whole geometry through appendTriangles, which is how
 * build and addAll fill a mesh. The adjacency tests compare m_links with referenceLinks, an
 * explicit scan of edge buckets. The strip tests compare with hand-worked examples and, on random
 * meshes, with referenceStrips, a plain form of the builder that calls the mesh's own walkStrip.
 * Every random test uses a fixed seed, so a failure repeats exactly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "StripTestSupport.h"
#include "collide/geometry/hkgpIndexedMesh.h"

namespace {

using strip_test::Decoded;
using strip_test::StripResult;
using strip_test::Tri;
using Triangle = hkgpIndexedMesh::Triangle;
using Edge = hkgpIndexedMesh::Edge;

// Through a geometry, as chunk construction fills the mesh: index = position in the geometry.
void addAll(hkgpIndexedMesh& mesh, const std::vector<Tri>& tris) {
  hkGeometry g;
  for (const Tri& t : tris) g.m_triangles.expandOne().set(t.a, t.b, t.c, t.material);
  // Each triangle keeps its position in g as its index, so a refused triangle leaves a gap: in the
  // "repeated index refused" example below, the order is {0, 2}.
  mesh.appendTriangles(g);
}

std::vector<int32_t> toVector(const hkArray<int>& a) {
  return std::vector<int32_t>(a.begin(), a.end());
}

// Builds a fresh mesh and runs buildStrips once. strips and leftovers are seeded with a stray 99
// so the expectations show that buildStrips restarts them, while emitted starts as order so they
// show that it appends. The hkArrays are copied into plain vectors for comparison.
StripResult build(const std::vector<Tri>& tris, const StripBuildSettings& settings = {},
                  const std::vector<int32_t>& order = {}) {
  hkgpIndexedMesh mesh;
  addAll(mesh, tris);
  hkArray<hkArray<int>> strips;
  hkArray<int> leftovers, emitted;
  strips.expandOne().pushBack(99);
  leftovers.pushBack(99);
  for (int32_t i : order) emitted.pushBack(i);
  mesh.buildStrips(strips, leftovers, emitted, settings);
  StripResult r;
  for (const hkArray<int>& strip : strips) r.strips.push_back(toVector(strip));
  r.leftovers = toVector(leftovers);
  r.order = toVector(emitted);
  return r;
}

// Literal form of the strip builder: candidates erased as soon as a scan meets them visited, the
// quicksort recursing on its left part; every candidate walked on every pass.
void referenceSort(std::vector<Triangle*>& t, int lo, int hi) {
  // Sort key is the sum of the valences of the three vertices, so triangles on little-used
  // vertices sort first.
  auto key = [](const Triangle* x) {
    return x->m_vertices[0]->m_valence + x->m_vertices[1]->m_valence + x->m_vertices[2]->m_valence;
  };
  for (;;) {
    const int pivot = key(t[(lo + hi) / 2]);
    int i = lo, j = hi;
    do {
      while (key(t[i]) < pivot) ++i;
      while (pivot < key(t[j])) --j;
      if (j < i) break;
      // Equal keys are still swapped, so the order among ties depends on position. Four separate
      // triangles, listed newest first as t3 t2 t1 t0 and all with key 3, end as t1 t0 t3 t2,
      // which is the order {1, 0, 3, 2} the "four separate" example expects.
      if (i != j) std::swap(t[i], t[j]);
      ++i;
      --j;
    } while (i <= j);
    if (lo < j) referenceSort(t, lo, j);
    if (i < hi) {
      lo = i;
    } else {
      return;
    }
  }
}

StripResult referenceStrips(hkgpIndexedMesh& mesh, const StripBuildSettings& settings) {
  StripResult r;
  std::vector<Triangle*> c;
  // Clears the visited mark on every triangle, because walks set it and the scan below reads it to
  // retire candidates. The list runs newest first, which fixes how ties are placed before sorting.
  for (Triangle* t = mesh.triangles(); t; t = t->m_next) {
    t->m_flags &= ~Triangle::VISITED;
    c.push_back(t);
  }
  if (c.empty()) return r;
  // The candidates are sorted once. Later passes keep this order and only drop entries that have
  // become visited.
  if (c.size() > 1) referenceSort(c, 0, static_cast<int>(c.size()) - 1);
  hkgpIndexedMesh::StripBuffer buffer;
  for (;;) {
    Triangle* best = nullptr;
    // bestLen starts at minVertices, so a start is chosen only if its strip reaches minVertices
    // vertices. Because the test is >=, a later edge or candidate of equal length replaces the
    // earlier one.
    int bestEdge = 0, bestLen = settings.minVertices, tries = 0;
    // Each pass scans again from the front, erasing candidates that the last chosen strip marked
    // visited.
    for (size_t i = 0; i < c.size();) {
      if (c[i]->isVisited()) {
        c.erase(c.begin() + i);
        continue;
      }
      for (int e = 0; e < 3; ++e) {
        mesh.walkStrip(c[i], e, buffer, settings);
        // A walk over n triangles yields n + 2 vertices.
        const int len = buffer.getSize() + 2;
        // Trial walks are undone by clearing the mark on every triangle they reached, so only the
        // chosen walk retires triangles.
        for (const Edge& b : buffer) b.m_triangle->m_flags &= ~Triangle::VISITED;
        if (len >= bestLen) best = c[i], bestEdge = e, bestLen = len;
      }
      // tries starts counting at the candidate that first gave a strip. With extraStartTries 0 the
      // scan stops at that candidate; with 2 it looks at two more unvisited candidates before
      // stopping.
      if (best && ++tries > settings.extraStartTries) break;
      ++i;
    }
    // No candidate reaches minVertices, so everything still in c becomes a leftover.
    if (!best) break;
    // The chosen walk runs again and keeps its marks, which retire its triangles on the next pass.
    mesh.walkStrip(best, bestEdge, buffer, settings);
    // Vertices decode alternately. The first is the start vertex of the first edge. Each triangle
    // then adds vertex edge + 1 on even steps and vertex edge on odd steps, and the last triangle
    // adds the vertex opposite its edge.
    std::vector<int32_t> strip = {buffer[0].m_triangle->m_vertices[buffer[0].m_edge]->m_index};
    for (int k = 0; k < buffer.getSize(); ++k) {
      strip.push_back(buffer[k].m_triangle->m_vertices[(buffer[k].m_edge + (k & 1 ? 0 : 1)) % 3]->m_index);
      r.order.push_back(buffer[k].m_triangle->m_index);
    }
    strip.push_back(buffer.back().m_triangle->m_vertices[(buffer.back().m_edge + 2) % 3]->m_index);
    r.strips.push_back(strip);
  }
  // The final pass erased every visited entry, so c holds exactly the unstripped triangles in
  // sorted order. Each goes out as its three indices in its own winding, and its index follows the
  // strip triangles in the order.
  for (Triangle* t : c) {
    for (auto* v : t->m_vertices) r.leftovers.push_back(v->m_index);
    r.order.push_back(t->m_index);
  }
  return r;
}

TEST(IndexedMeshAdjacency, LinksOppositeHalfEdgesOnly) {
  hkgpIndexedMesh mesh;
  // Edge e runs from vertex e to vertex e + 1, so t0's edge 1 is 1->2 and t1's edge 0 is 2->1.
  Triangle* t0 = mesh.addTriangle(0, 1, 2, 0, 0, 0);
  Triangle* t1 = mesh.addTriangle(2, 1, 3, 1, 0, 0);  // edge 1-2 the other way: linked
  Triangle* t2 = mesh.addTriangle(1, 2, 4, 2, 0, 0);  // edge 1-2 again in t0's direction: not linked
  Triangle* t3 = mesh.addTriangle(2, 1, 5, 3, 0, 0);  // finds t2's open half-edge 1->2
  // A triangle that repeats a vertex index is refused with nullptr.
  EXPECT_EQ(mesh.addTriangle(7, 8, 7, 4, 0, 0), nullptr);
  ASSERT_TRUE(t0 && t1 && t2 && t3);

  EXPECT_EQ(t0->link(1).m_triangle, t1);
  EXPECT_EQ(t0->link(1).m_edge, 0);
  EXPECT_EQ(t1->link(0).m_triangle, t0);
  EXPECT_EQ(t1->link(0).m_edge, 1);
  EXPECT_EQ(t2->link(0).m_triangle, t3);
  EXPECT_EQ(t3->link(0).m_triangle, t2);
  for (const Triangle* t : {t0, t1, t2, t3}) {
    for (int e = 0; e < 3; ++e) {
      // Every edge except the four linked ones must hold 0, the unlinked value.
      if (!((t == t0 && e == 1) || (t == t1 && e == 0) || (t == t2 && e == 0) || (t == t3 && e == 0))) {
        EXPECT_EQ(t->m_links[e], 0u) << t->m_index << " edge " << e;
      }
    }
  }

  // Newest first in both lists; the refused triangle added no vertex and no valence.
  EXPECT_EQ(mesh.triangles(), t3);
  EXPECT_EQ(mesh.numTriangles(), 4);
  EXPECT_EQ(mesh.numVertices(), 6);
  std::vector<std::pair<int, int>> valences;
  for (const auto* v = mesh.vertices(); v; v = v->m_next) valences.push_back({v->m_index, v->m_valence});
  // Valence counts the accepted triangles that use a vertex; 1 and 2 are in all four.
  const std::vector<std::pair<int, int>> expected = {{5, 1}, {4, 1}, {3, 1}, {2, 4}, {1, 4}, {0, 1}};
  EXPECT_EQ(valences, expected);
}

// Three triangles use the edge 0->1 the same way, two more the opposite way. The first newcomer
// takes the first open entry; the bucket's last entry then moves into its place, so the second
// newcomer finds the third triangle, not the second.
TEST(IndexedMeshAdjacency, MatchedEntryIsReplacedByTheBucketsLast) {
  hkgpIndexedMesh mesh;
  Triangle* a = mesh.addTriangle(0, 1, 2, 0, 0, 0);
  Triangle* b = mesh.addTriangle(0, 1, 3, 1, 0, 0);
  Triangle* c = mesh.addTriangle(0, 1, 4, 2, 0, 0);
  Triangle* d = mesh.addTriangle(1, 0, 5, 3, 0, 0);
  Triangle* e = mesh.addTriangle(1, 0, 6, 4, 0, 0);
  ASSERT_TRUE(a && b && c && d && e);

  // Only the shared edge's entries may sit in its bucket for the expectation below.
  const int shared = hkgpIndexedMesh::edgeBucket(a->m_vertices[0], a->m_vertices[1]);
  for (const Triangle* t : {a, b, c, d, e}) {
    for (int i = 1; i < 3; ++i) {
      ASSERT_NE(hkgpIndexedMesh::edgeBucket(t->m_vertices[i], t->m_vertices[(i + 1) % 3]), shared);
    }
  }
  EXPECT_EQ(d->link(0).m_triangle, a);
  EXPECT_EQ(a->link(0).m_triangle, d);
  EXPECT_EQ(e->link(0).m_triangle, c);
  EXPECT_EQ(c->link(0).m_triangle, e);
  EXPECT_EQ(b->m_links[0], 0u);
}

// Literal linking: every added triangle searches its edges' buckets from the start.
std::vector<std::array<hkUlong, 3>> referenceLinks(const std::vector<Triangle*>& added) {
  // Buckets keep open half-edges in arrival order. A match is removed by moving the bucket's last
  // entry into its slot, and a half-edge with no match is appended.
  std::vector<std::vector<Edge>> buckets(hkgpIndexedMesh::NUM_EDGE_BUCKETS);
  std::map<const Triangle*, std::array<hkUlong, 3>> links;
  for (Triangle* t : added) {
    links[t] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
      const auto* from = t->m_vertices[i];
      const auto* to = t->m_vertices[(i + 1) % 3];
      std::vector<Edge>& bucket = buckets[hkgpIndexedMesh::edgeBucket(from, to)];
      bool linked = false;
      for (size_t k = 0; k < bucket.size(); ++k) {
        const Edge open = bucket[k];
        if (open.m_triangle->m_vertices[open.m_edge] == to &&
            open.m_triangle->m_vertices[(open.m_edge + 1) % 3] == from) {
          // Both sides store the other's Edge encoded with toLink, the value that m_links is
          // compared against.
          links[open.m_triangle][open.m_edge] = Edge{t, i}.toLink();
          links[t][i] = open.toLink();
          bucket[k] = bucket.back();
          bucket.pop_back();
          linked = true;
          break;
        }
      }
      if (!linked) bucket.push_back(Edge{t, i});
    }
  }
  std::vector<std::array<hkUlong, 3>> out;
  for (Triangle* t : added) out.push_back(links[t]);
  return out;
}

// Soups of copies and reversed copies on few vertices, with edges chosen to share buckets, so
// buckets grow far past the scan limit and hold several directed edges: the indexed search must
// link exactly as the literal scan.
TEST(IndexedMeshAdjacency, CrowdedBucketsLinkAsTheLiteralScan) {
  constexpr int kVertices = 48;
  // Serials follow first use; the first triangles use the vertices in order, so serial = index.
  std::vector<hkgpIndexedMesh::Vertex> nodes(kVertices);
  for (int v = 0; v < kVertices; ++v) nodes[v].m_serial = hkUint32(v);
  std::map<int, std::vector<std::pair<int, int>>> byBucket;
  // Groups every vertex pair p < q by bucket; because edgeBucket is symmetric, one direction per
  // pair is enough.
  for (int p = 0; p < kVertices; ++p)
    for (int q = p + 1; q < kVertices; ++q) byBucket[hkgpIndexedMesh::edgeBucket(&nodes[p], &nodes[q])].push_back({p, q});
  std::vector<std::pair<int, int>> sharing;  // edges that share their bucket with another edge
  for (const auto& entry : byBucket)
    if (entry.second.size() > 1) sharing.insert(sharing.end(), entry.second.begin(), entry.second.end());
  // Makes sure the bucket function puts enough pairs together for crowded buckets to occur at all.
  ASSERT_GT(sharing.size(), 20u);

  std::mt19937 rng(77);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    hkgpIndexedMesh mesh;
    std::vector<Triangle*> added;
    // The 16 triangles (0,1,2) to (45,46,47) create the vertices in index order first, so the
    // mesh's serials match nodes and the buckets computed above.
    for (int v = 0; v + 2 < kVertices; v += 3) added.push_back(mesh.addTriangle(v, v + 1, v + 2, 0, 0, 0));
    std::vector<std::pair<int, int>> hot;
    // One to six hot edges drawn from the sharing pool, so a few buckets receive almost every
    // half-edge.
    for (int h = 0, n = 1 + int(rng() % 6); h < n; ++h) hot.push_back(sharing[rng() % sharing.size()]);
    const int count = 200 + int(rng() % 2000);
    for (int i = 0; i < count; ++i) {
      const std::pair<int, int> e = hot[rng() % hot.size()];
      // Every third round draws the third vertex from 0 to 2, which repeats whole triangles. The
      // loop steps past an endpoint of the edge, wrapping at kVertices.
      int third = int(rng() % (round % 3 == 0 ? 3 : kVertices));
      while (third == e.first || third == e.second) third = (third + 1) % kVertices;
      // The flip chance grows with round % 5: 0, 12, 24, 36 or 48 percent. This mixes opposite
      // directions into the same buckets.
      const bool flip = int(rng() % 100) < int(round % 5) * 12;
      Triangle* t = flip ? mesh.addTriangle(e.second, e.first, third, i, 0, 0)
                         : mesh.addTriangle(e.first, e.second, third, i, 0, 0);
      ASSERT_NE(t, nullptr);
      added.push_back(t);
    }
    // Links are compared as raw encoded values, so both the partner triangle and its edge number
    // must agree.
    const std::vector<std::array<hkUlong, 3>> expected = referenceLinks(added);
    for (size_t k = 0; k < added.size(); ++k)
      for (int e = 0; e < 3; ++e) ASSERT_EQ(added[k]->m_links[e], expected[k][e]) << "triangle " << k << " edge " << e;
  }
}

TEST(IndexedMeshAdjacency, EdgeBucketIsSymmetricAndInRange) {
  hkgpIndexedMesh mesh;
  // 300 disjoint triangles give 900 vertices; each pair of neighbours in the vertex list is hashed
  // in both orders.
  for (int i = 0; i < 300; ++i) mesh.addTriangle(3 * i, 3 * i + 1, 3 * i + 2, i, 0, 0);
  std::vector<const hkgpIndexedMesh::Vertex*> nodes;
  for (const auto* v = mesh.vertices(); v; v = v->m_next) nodes.push_back(v);
  for (size_t i = 1; i < nodes.size(); ++i) {
    const int b = hkgpIndexedMesh::edgeBucket(nodes[i - 1], nodes[i]);
    EXPECT_EQ(b, hkgpIndexedMesh::edgeBucket(nodes[i], nodes[i - 1]));
    EXPECT_GE(b, 0);
    EXPECT_LT(b, 1031);
  }
}

// One strip example: the input triangles, the settings, and the expected strips, flattened
// leftover indices and emitted order.
struct ExampleCase {
  const char* name;
  std::vector<Tri> tris;
  StripBuildSettings settings;
  std::vector<std::vector<int32_t>> strips;
  std::vector<int32_t> leftovers;
  std::vector<int32_t> order;
};

TEST(IndexedMeshStrips, Examples) {
  // Minimum 4 vertices, maximum 65535 and no extra start tries, so a lone triangle never forms a
  // strip.
  const StripBuildSettings chunk{4, 65535, 0};
  // In every case the order lists strip triangles first, then leftovers in the order their indices
  // appear. Half-edges link only when they run in opposite directions, and a material change keeps
  // linked triangles out of one strip.
  const std::vector<ExampleCase> cases = {
      {"two triangles make a strip", {{0, 1, 2, 0}, {2, 1, 3, 0}}, chunk, {{0, 1, 2, 3}}, {}, {0, 1}},
      {"single triangle", {{0, 1, 2, 0}}, chunk, {}, {0, 1, 2}, {0}},
      {"same direction edge", {{0, 1, 2, 0}, {1, 2, 3, 0}}, chunk, {}, {0, 1, 2, 1, 2, 3}, {0, 1}},
      {"different materials", {{0, 1, 2, 0}, {2, 1, 3, 1}}, chunk, {}, {0, 1, 2, 2, 1, 3}, {0, 1}},
      {"three separate",
       {{0, 1, 2, 0}, {3, 4, 5, 0}, {6, 7, 8, 0}},
       chunk,
       {},
       {0, 1, 2, 3, 4, 5, 6, 7, 8},
       {0, 1, 2}},
      {"four separate",
       {{0, 1, 2, 0}, {3, 4, 5, 0}, {6, 7, 8, 0}, {9, 10, 11, 0}},
       chunk,
       {},
       {3, 4, 5, 0, 1, 2, 9, 10, 11, 6, 7, 8},
       {1, 0, 3, 2}},
      {"five separate",
       {{0, 1, 2, 0}, {3, 4, 5, 0}, {6, 7, 8, 0}, {9, 10, 11, 0}, {12, 13, 14, 0}},
       chunk,
       {},
       {3, 4, 5, 0, 1, 2, 6, 7, 8, 12, 13, 14, 9, 10, 11},
       {1, 0, 2, 4, 3}},
      {"repeated index refused",
       {{0, 1, 2, 0}, {5, 5, 6, 0}, {2, 1, 3, 0}},
       chunk,
       {{0, 1, 2, 3}},
       {},
       {0, 2}},
      // Band 0-1-2, 2-1-3, 2-3-4, 4-3-5, 4-5-6: five linked triangles, cut at 5 vertices.
      {"max vertices 5",
       {{0, 1, 2, 0}, {2, 1, 3, 0}, {2, 3, 4, 0}, {4, 3, 5, 0}, {4, 5, 6, 0}},
       {4, 5, 0},
       {{0, 1, 2, 3, 4}, {6, 4, 5, 3}},
       {},
       {0, 1, 2, 4, 3}},
  };
  for (const ExampleCase& c : cases) {
    SCOPED_TRACE(c.name);
    const StripResult r = build(c.tris, c.settings);
    EXPECT_EQ(r.strips, c.strips);
    EXPECT_EQ(r.leftovers, c.leftovers);
    EXPECT_EQ(r.order, c.order);
  }
}

TEST(IndexedMeshStrips, OrderIsAppendedToAndStripsRestart) {
  // The order's prefix 7, 8 stays in front of the new 0, 1, while the 99s that build put into
  // strips and leftovers are gone.
  const StripResult r = build({{0, 1, 2, 0}, {2, 1, 3, 0}}, {}, {7, 8});
  EXPECT_EQ(r.strips, (std::vector<std::vector<int32_t>>{{0, 1, 2, 3}}));
  EXPECT_TRUE(r.leftovers.empty());
  EXPECT_EQ(r.order, (std::vector<int32_t>{7, 8, 0, 1}));

  // An empty mesh clears the sentinels as well and emits nothing.
  const StripResult empty = build({});
  EXPECT_TRUE(empty.strips.empty());
  EXPECT_TRUE(empty.leftovers.empty());
  EXPECT_TRUE(empty.order.empty());
}

// A cleared mesh forgets its vertices, valences and open edges; a heap mesh dies with its last
// reference.
TEST(IndexedMeshStrips, ClearedMeshBuildsLikeANewOne) {
  hkgpIndexedMesh* mesh = new hkgpIndexedMesh;
  EXPECT_EQ(mesh->getReferenceCount(), 1);
  // The first fill holds a linked pair, (0,1,2) with (1,0,5), and an isolated triangle; none of
  // their state may reach the second fill.
  addAll(*mesh, {{0, 1, 2, 0}, {1, 0, 5, 0}, {7, 8, 9, 0}});
  mesh->clear();
  EXPECT_EQ(mesh->numTriangles(), 0);
  EXPECT_EQ(mesh->numVertices(), 0);
  addAll(*mesh, {{0, 1, 2, 0}, {2, 1, 3, 0}});
  hkArray<hkArray<int>> strips;
  hkArray<int> leftovers, order;
  mesh->buildStrips(strips, leftovers, order, {});
  ASSERT_EQ(strips.getSize(), 1);
  EXPECT_EQ(toVector(strips[0]), (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(toVector(order), (std::vector<int32_t>{0, 1}));
  mesh->removeReference();
}

// Random meshes: grids with mixed diagonals, flipped and duplicated triangles, several materials,
// and dense soups on few vertices (edges shared by three or more triangles).
std::vector<Tri> randomMesh(std::mt19937& rng, int kind) {
  std::vector<Tri> tris;
  std::uniform_int_distribution<int> coin(0, 99);
  if (kind == 0) {
    // Gives w by h cells on a vertex grid w + 1 wide. Each cell is split by one of two diagonals
    // into two triangles.
    const int w = 3 + rng() % 12, h = 3 + rng() % 12;
    const int materials = 1 + rng() % 3;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const int v00 = y * (w + 1) + x, v10 = v00 + 1, v01 = v00 + w + 1, v11 = v01 + 1;
        // Materials change in blocks four cells wide and three tall.
        const int m = (x / 4 + y / 3) % materials;
        Tri q[2];
        if (coin(rng) < 50) {
          q[0] = {v00, v10, v11, m};
          q[1] = {v00, v11, v01, m};
        } else {
          q[0] = {v00, v10, v01, m};
          q[1] = {v10, v11, v01, m};
        }
        for (Tri t : q) {
          const int roll = coin(rng);
          if (roll < 5) continue;              // hole
          if (roll < 10) std::swap(t.b, t.c);  // inconsistent winding
          // Rolls 5 to 9 also land here, so flipped triangles always come in identical pairs.
          if (roll < 13) tris.push_back(t);    // duplicate
          // Rolls 97 to 99 make a triangle that addTriangle refuses.
          if (roll >= 97) t.c = t.a;           // repeated index
          tris.push_back(t);
        }
      }
    }
    // Shuffling makes input position, and so index and list order, unrelated to grid position.
    std::shuffle(tris.begin(), tris.end(), rng);
  } else {
    // Soup of 4 to 13 vertices and 1 to 120 random triangles, so edges are often shared by three
    // or more triangles and some indices repeat.
    const int vertices = 4 + rng() % 10, count = 1 + rng() % 120;
    std::uniform_int_distribution<int> v(0, vertices - 1);
    for (int i = 0; i < count; ++i) tris.push_back({v(rng), v(rng), v(rng), static_cast<int>(rng() % 2)});
  }
  return tris;
}

TEST(IndexedMeshStrips, RandomMeshesKeepEveryTriangleOnceWithItsWinding) {
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int> pick(0, 99);
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    const std::vector<Tri> tris = randomMesh(rng, round % 2);
    // Half the rounds use the chunk settings. The rest draw minVertices from 3 to 6, maxVertices
    // from 4 to 13 and 0 to 2 extra start tries, and both mesh kinds meet both kinds of setting.
    StripBuildSettings settings{4, 65535, 0};
    if (round % 4 >= 2) {
      settings = {3 + pick(rng) % 4, 4 + pick(rng) % 10, pick(rng) % 3};
    }

    const StripResult r = build(tris, settings);

    // Same bytes as the literal form of the algorithm.
    hkgpIndexedMesh refMesh;
    // The reference needs its own mesh, because walks leave visited marks on the triangles.
    addAll(refMesh, tris);
    const StripResult ref = referenceStrips(refMesh, settings);
    ASSERT_EQ(r.strips, ref.strips);
    ASSERT_EQ(r.leftovers, ref.leftovers);
    ASSERT_EQ(r.order, ref.order);

    // The order names the decoded triangles one by one, each accepted input exactly once.
    const std::vector<Decoded> decoded = strip_test::decodeTriangles(r);
    ASSERT_EQ(decoded.size(), r.order.size());
    std::vector<int> seen(tris.size(), 0);
    for (size_t k = 0; k < decoded.size(); ++k) {
      const int32_t index = r.order[k];
      ASSERT_GE(index, 0);
      ASSERT_LT(index, static_cast<int32_t>(tris.size()));
      ++seen[index];
      EXPECT_TRUE(strip_test::sameWinding(decoded[k], tris[index])) << "triangle " << index;
    }
    for (size_t i = 0; i < tris.size(); ++i) {
      const Tri& t = tris[i];
      // Exactly the triangles with three distinct indices are accepted, and refused ones must
      // never appear.
      const bool accepted = t.a != t.b && t.b != t.c && t.a != t.c;
      EXPECT_EQ(seen[i], accepted ? 1 : 0) << "triangle " << i;
    }

    // Strips respect the length bounds and hold one material each.
    size_t k = 0;
    for (const auto& strip : r.strips) {
      EXPECT_GE(static_cast<int>(strip.size()), settings.minVertices);
      // The upper bound never falls below 3, the size of a one-triangle strip.
      EXPECT_LE(static_cast<int>(strip.size()), std::max(settings.maxVertices, 3));
      // Strips come first in the order, and a strip of n vertices holds n - 2 triangles, so k
      // walks the order in step with the strips. Each triangle's material is compared with that of
      // its strip's first triangle.
      const int32_t material = tris[r.order[k]].material;
      for (size_t j = 0; j + 2 < strip.size(); ++j, ++k) EXPECT_EQ(tris[r.order[k]].material, material);
    }
  }
}

}  // namespace
