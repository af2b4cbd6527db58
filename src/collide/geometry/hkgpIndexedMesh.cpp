/*
 * Builds triangle adjacency from indexed triangles and greedily cuts the triangles into strips.
 * Vertices are found or created by index and numbered by a serial. Each new triangle edge looks
 * for its opposite half-edge among open edges, which are hashed by the unordered serial pair. It
 * links both when one is found and otherwise leaves its own edge open. Strips then grow from
 * candidates sorted by the valence sum of their corners, each walking linked neighbours of one
 * material until a length limit.
 */
#include "collide/geometry/hkgpIndexedMesh.h"

#include <utility>

static_assert(alignof(hkgpIndexedMeshDefinitions::Triangle) >= 4,
              "links keep the edge number in two low bits");

namespace {

// Sort key of strip candidates. Each corner's valence counts the triangles added on that vertex.
int valenceSum(const hkgpIndexedMesh::Triangle* t) {
  return t->m_vertices[0]->m_valence + t->m_vertices[1]->m_valence + t->m_vertices[2]->m_valence;
}

}  // namespace

hkgpIndexedMesh::hkgpIndexedMesh() {
  m_vertexMap.reserve(NUM_EDGE_BUCKETS);
}

hkgpIndexedMesh::~hkgpIndexedMesh() = default;

// Bucket indices hold positions into the open-edge buckets, so they are dropped together with
// them. Serials restart at 0.
void hkgpIndexedMesh::clear() {
  hkgpAbstractMesh::clear();
  m_vertexMap.clear();
  for (auto& bucket : m_openEdges) bucket.clear();
  m_bucketIndices.clear();
  m_nextSerial = 0;
}

// Ordering the two serials first sends both directions of an edge into one bucket. addTriangle
// relies on this when it looks up the reverse of its edge.
int hkgpIndexedMesh::edgeBucket(const Vertex* p, const Vertex* q) {
  const hkUint32 hi = p->m_serial > q->m_serial ? p->m_serial : q->m_serial;
  const hkUint32 lo = p->m_serial > q->m_serial ? q->m_serial : p->m_serial;
  return static_cast<int>(((hi * 1661161u) ^ (lo * 3424933u)) % hkUint32(NUM_EDGE_BUCKETS));
}

hkgpIndexedMesh::Vertex* hkgpIndexedMesh::findOrAddVertex(int index) {
  auto found = m_vertexMap.find(index);
  if (found != m_vertexMap.end()) return found->second;
  Vertex* v = newVertex();
  v->m_index = index;
  v->m_valence = 0;
  v->m_serial = m_nextSerial++;
  m_vertexMap.emplace(index, v);
  return v;
}

hkUint64 hkgpIndexedMesh::directedEdge(const Edge& e) {
  const Triangle* t = e.m_triangle;
  return (hkUint64(t->m_vertices[e.m_edge]->m_serial) << 32) | t->m_vertices[(e.m_edge + 1) % 3]->m_serial;
}

// Returns the position in bucket b of the open half-edge from→to, or -1. Past BUCKET_SCAN_LIMIT
// entries, the bucket gets an index from directed-edge key to a heap of positions. Positions go
// stale when removeAt moves entries, so each top is checked against the bucket and popped if it no
// longer matches.
int hkgpIndexedMesh::findOpenEdge(int b, const Vertex* from, const Vertex* to) {
  const hkArray<Edge>& bucket = m_openEdges[b];
  auto indexed = m_bucketIndices.empty() ? m_bucketIndices.end() : m_bucketIndices.find(b);
  if (indexed == m_bucketIndices.end()) {
    if (bucket.getSize() <= BUCKET_SCAN_LIMIT) {
      for (int k = 0; k < bucket.getSize(); ++k) {
        const Edge& open = bucket[k];
        const Triangle* other = open.m_triangle;
        if (other->m_vertices[open.m_edge] == from && other->m_vertices[(open.m_edge + 1) % 3] == to) return k;
      }
      return -1;
    }
    // Many half-edges of few vertices (duplicated triangles): a scan per search would be quadratic.
    indexed = m_bucketIndices.emplace(b, BucketIndex()).first;
    for (int k = 0; k < bucket.getSize(); ++k) indexed->second[directedEdge(bucket[k])].push(k);
  }
  auto heap = indexed->second.find((hkUint64(from->m_serial) << 32) | to->m_serial);
  if (heap == indexed->second.end()) return -1;
  PositionHeap& positions = heap->second;
  while (!positions.empty()) {
    const int k = positions.top();
    if (k < bucket.getSize() && directedEdge(bucket[k]) == heap->first) return k;
    positions.pop();
  }
  return -1;
}

// Only buckets that already have an index record new or moved positions. Scanned buckets need
// nothing.
void hkgpIndexedMesh::noteOpenEdge(int b, int position) {
  if (m_bucketIndices.empty()) return;
  auto indexed = m_bucketIndices.find(b);
  if (indexed != m_bucketIndices.end()) indexed->second[directedEdge(m_openEdges[b][position])].push(position);
}

void hkgpIndexedMesh::appendTriangles(const hkGeometry& geometry) {
  for (int i = 0; i < geometry.m_triangles.getSize(); ++i) {
    const hkGeometry::Triangle& t = geometry.m_triangles[i];
    addTriangle(t.m_a, t.m_b, t.m_c, i, t.m_material, 0);
  }
}

// A triangle with a repeated corner index is rejected with nullptr before any vertex is created or
// counted.
hkgpIndexedMesh::Triangle* hkgpIndexedMesh::addTriangle(int a, int b, int c, int index, int material,
                                                        hkUint32 flags) {
  if (a == b || b == c || a == c) return nullptr;

  const int corners[3] = {a, b, c};
  Vertex* nodes[3];
  for (int i = 0; i < 3; ++i) {
    nodes[i] = findOrAddVertex(corners[i]);
    ++nodes[i]->m_valence;
  }
  Triangle* t = newTriangle();
  for (int i = 0; i < 3; ++i) t->m_vertices[i] = nodes[i];
  t->m_index = index;
  t->m_material = material;
  t->m_flags = flags;

  for (int i = 0; i < 3; ++i) {
    Vertex* from = t->m_vertices[i];
    Vertex* to = t->m_vertices[(i + 1) % 3];
    const int b = edgeBucket(from, to);
    hkArray<Edge>& bucket = m_openEdges[b];
    // A neighbour with consistent winding runs this edge the other way, so the search is for
    // to→from. If that edge is already paired, or the neighbour runs the same way, this edge stays
    // open.
    const int k = findOpenEdge(b, to, from);
    if (k >= 0) {
      const Edge open = bucket[k];
      open.m_triangle->m_links[open.m_edge] = Edge{t, i}.toLink();
      t->m_links[i] = open.toLink();
      bucket.removeAt(k);  // the last entry takes its place
      // The entry moved into slot k must be recorded at its new position in the bucket index.
      if (k < bucket.getSize()) noteOpenEdge(b, k);
    } else {
      bucket.pushBack(Edge{t, i});
      noteOpenEdge(b, bucket.getSize() - 1);
    }
  }
  return t;
}

void hkgpIndexedMesh::sortByValenceSum(Triangle** triangles, int lo, int hi) {
  // Hoare partition around the middle entry. The two sub-ranges are independent, so sorting the
  // smaller one by recursion and the larger one in the loop bounds the stack depth without
  // changing the result.
  for (;;) {
    // Sorts triangles[lo..hi], both ends inclusive, by ascending valence sum. Equal sums end up in
    // no particular order.
    const int pivot = valenceSum(triangles[(lo + hi) / 2]);
    int i = lo, j = hi;
    do {
      while (valenceSum(triangles[i]) < pivot) ++i;
      while (pivot < valenceSum(triangles[j])) --j;
      if (j < i) break;
      if (i != j) std::swap(triangles[i], triangles[j]);
      ++i;
      --j;
    } while (i <= j);

    const bool left = lo < j, right = i < hi;
    if (left && right) {
      if (j - lo < hi - i) {
        sortByValenceSum(triangles, lo, j);
        lo = i;
      } else {
        sortByValenceSum(triangles, i, hi);
        hi = j;
      }
    } else if (left) {
      hi = j;
    } else if (right) {
      lo = i;
    } else {
      return;
    }
  }
}

void hkgpIndexedMesh::walkStrip(Triangle* start, int entryEdge, StripBuffer& buffer,
                                const StripBuildSettings& settings) {
  const int material = start->m_material;
  buffer.clear();
  buffer.pushBack(Edge{start, entryEdge});
  start->m_flags |= Triangle::VISITED;
  for (;;) {
    const int s = buffer.getSize();
    const Edge last = buffer.back();
    // A walk of s triangles spans s + 2 vertices and stops before the next triangle would exceed
    // maxVertices. With maxVertices 5, a walk holds three triangles.
    if (s + 2 >= settings.maxVertices) return;
    // Strips alternate their winding, so the exit edge alternates between the two edges left.
    const int exitEdge = (s & 1) ? (last.m_edge + 1) % 3 : (last.m_edge + 2) % 3;
    const Edge next = last.m_triangle->link(exitEdge);
    // The neighbour's link gives its shared edge, which becomes its entry edge. The walk ends at
    // an open edge, an already used triangle or a change of material.
    if (!next.m_triangle || next.m_triangle->isVisited() || next.m_triangle->m_material != material) return;
    buffer.pushBack(next);
    next.m_triangle->m_flags |= Triangle::VISITED;
  }
}

void hkgpIndexedMesh::buildStrips(hkArray<hkArray<int>>& strips, hkArray<int>& leftovers, hkArray<int>& order,
                                  const StripBuildSettings& settings) {
  // `order` is not cleared. Every triangle's index is appended to it: strip triangles in strip
  // order, then the leftovers.
  strips.clear();
  leftovers.clear();
  if (numTriangles() == 0) return;

  hkArray<Triangle*> candidates;
  candidates.reserveExactly(numTriangles());
  for (Triangle* t = triangles(); t; t = t->m_next) {
    t->m_flags &= ~Triangle::VISITED;
    candidates.pushBack(t);
  }
  if (candidates.getSize() > 1) sortByValenceSum(candidates.getData(), 0, candidates.getSize() - 1);

  // Visited candidates count as removed. A candidate that cannot start a strip of minVertices never
  // can later (walks only get shorter as triangles are used up), so a scan skips the leading run
  // of such candidates and of visited ones; each pass still meets the candidates in sorted order.
  int firstLive = 0;
  StripBuffer buffer;
  for (;;) {
    Triangle* best = nullptr;
    int bestEdge = 0;
    int bestLen = settings.minVertices;
    int tries = 0;
    bool inDeadRun = true;
    for (int i = firstLive; i < candidates.getSize(); ++i) {
      Triangle* t = candidates[i];
      if (t->isVisited()) {
        if (inDeadRun) firstLive = i + 1;
        continue;
      }
      bool canStart = false;
      for (int e = 0; e < 3; ++e) {
        walkStrip(t, e, buffer, settings);
        const int len = buffer.getSize() + 2;
        // Trial walks must leave no marks, so each walk's triangles are unmarked before the next
        // one starts.
        for (const Edge& entry : buffer) entry.m_triangle->m_flags &= ~Triangle::VISITED;
        if (len >= settings.minVertices) canStart = true;
        // bestLen starts at minVertices, so only walks at least that long are taken. On equal
        // length, the later edge or candidate wins.
        if (len >= bestLen) {
          best = t;
          bestEdge = e;
          bestLen = len;
        }
      }
      if (inDeadRun) {
        if (canStart) {
          inDeadRun = false;
        } else {
          firstLive = i + 1;
        }
      }
      // The candidate that first sets best counts as a try. With extraStartTries 0 the scan stops
      // there; with 2 it looks at two more candidates.
      if (best && ++tries > settings.extraStartTries) break;
    }
    // No candidate can start a long enough strip, so every unvisited triangle ends up as a
    // leftover.
    if (!best) break;

    walkStrip(best, bestEdge, buffer, settings);
    hkArray<int>& strip = strips.expandOne();
    strip.reserveExactly(buffer.getSize() + 2);
    // The first triangle's entry corner opens the strip. Each triangle then adds one corner,
    // alternating with the winding, and the last triangle's remaining corner closes it. A
    // one-triangle strip lists the corners at its entry edge, +1 and +2.
    strip.pushBack(buffer[0].m_triangle->m_vertices[buffer[0].m_edge]->m_index);
    for (int k = 0; k < buffer.getSize(); ++k) {
      const Edge& entry = buffer[k];
      const int corner = (k & 1) ? entry.m_edge : (entry.m_edge + 1) % 3;
      strip.pushBack(entry.m_triangle->m_vertices[corner]->m_index);
      order.pushBack(entry.m_triangle->m_index);
    }
    strip.pushBack(buffer.back().m_triangle->m_vertices[(buffer.back().m_edge + 2) % 3]->m_index);
  }

  // Triangles left out of strips are emitted as corner-index triples, in sorted candidate order.
  for (const Triangle* t : candidates) {
    if (t->isVisited()) continue;
    for (const Vertex* v : t->m_vertices) leftovers.pushBack(v->m_index);
    order.pushBack(t->m_index);
  }
}
