#include "collide/geometry/hkgpIndexedMesh.h"

#include <utility>

static_assert(alignof(hkgpIndexedMeshDefinitions::Triangle) >= 4,
              "links keep the edge number in two low bits");

namespace {

using Triangle = hkgpIndexedMeshDefinitions::Triangle;
using Edge = hkgpIndexedMeshDefinitions::Edge;

int valenceSum(const Triangle* t) {
  return t->m_vertices[0]->m_valence + t->m_vertices[1]->m_valence + t->m_vertices[2]->m_valence;
}

}  // namespace

hkgpIndexedMesh::hkgpIndexedMesh() {
  m_vertexMap.reserve(kNumEdgeBuckets);
}

hkgpIndexedMesh::~hkgpIndexedMesh() = default;

void hkgpIndexedMesh::clear() {
  m_vertexPool.clear();
  m_trianglePool.clear();
  m_vertices.reset();
  m_triangles.reset();
  m_vertexMap.clear();
  for (auto& bucket : m_openEdges) bucket.clear();
  m_nextSerial = 0;
}

int hkgpIndexedMesh::edgeBucket(const Vertex* p, const Vertex* q) {
  const uint32_t hi = p->m_serial > q->m_serial ? p->m_serial : q->m_serial;
  const uint32_t lo = p->m_serial > q->m_serial ? q->m_serial : p->m_serial;
  return static_cast<int>(((hi * 1661161u) ^ (lo * 3424933u)) % uint32_t(kNumEdgeBuckets));
}

hkgpIndexedMesh::Vertex* hkgpIndexedMesh::findOrAddVertex(int32_t index) {
  auto found = m_vertexMap.find(index);
  if (found != m_vertexMap.end()) return found->second;
  Vertex* v = m_vertexPool.allocate();
  v->m_index = index;
  v->m_valence = 0;
  v->m_serial = m_nextSerial++;
  m_vertices.pushFront(v);
  m_vertexMap.emplace(index, v);
  return v;
}

hkgpIndexedMesh::Triangle* hkgpIndexedMesh::addTriangle(int32_t a, int32_t b, int32_t c, int32_t index,
                                                        int32_t material, uint32_t flags) {
  if (a == b || b == c || a == c) return nullptr;

  Triangle* t = m_trianglePool.allocate();
  const int32_t corners[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    Vertex* v = findOrAddVertex(corners[i]);
    ++v->m_valence;
    t->m_vertices[i] = v;
  }
  t->m_index = index;
  t->m_material = material;
  t->m_flags = flags;
  m_triangles.pushFront(t);

  for (int i = 0; i < 3; ++i) {
    Vertex* from = t->m_vertices[i];
    Vertex* to = t->m_vertices[(i + 1) % 3];
    std::vector<Edge>& bucket = m_openEdges[edgeBucket(from, to)];
    bool linked = false;
    for (size_t k = 0; k < bucket.size(); ++k) {
      const Edge open = bucket[k];
      const Triangle* other = open.m_triangle;
      if (other->m_vertices[open.m_edge] == to && other->m_vertices[(open.m_edge + 1) % 3] == from) {
        open.m_triangle->m_links[open.m_edge] = Edge{t, i}.toLink();
        t->m_links[i] = open.toLink();
        bucket[k] = bucket.back();
        bucket.pop_back();
        linked = true;
        break;
      }
    }
    if (!linked) bucket.push_back(Edge{t, i});
  }
  return t;
}

void hkgpIndexedMesh::sortByValenceSum(Triangle** triangles, int lo, int hi) {
  // Hoare partition around the middle entry. The two sub-ranges are independent, so sorting the
  // smaller one first by recursion and the larger one in the loop bounds the stack depth without
  // changing the result.
  for (;;) {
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
  const int32_t material = start->m_material;
  buffer.clear();
  buffer.push_back(Edge{start, entryEdge});
  start->m_flags |= Triangle::VISITED;
  for (;;) {
    const int s = static_cast<int>(buffer.size());
    const Edge last = buffer.back();
    if (s + 2 >= settings.maxVertices) return;
    // Strips alternate their winding, so the exit edge alternates between the two edges left.
    const int exitEdge = (s & 1) ? (last.m_edge + 1) % 3 : (last.m_edge + 2) % 3;
    const Edge next = last.m_triangle->link(exitEdge);
    if (!next.m_triangle || next.m_triangle->isVisited() || next.m_triangle->m_material != material) return;
    buffer.push_back(next);
    next.m_triangle->m_flags |= Triangle::VISITED;
  }
}

void hkgpIndexedMesh::buildStrips(std::vector<std::vector<int32_t>>& strips, std::vector<int32_t>& leftovers,
                                  std::vector<int32_t>& order, const StripBuildSettings& settings) {
  strips.clear();
  leftovers.clear();
  if (m_triangles.m_size == 0) return;

  std::vector<Triangle*> candidates;
  candidates.reserve(m_triangles.m_size);
  for (Triangle* t = m_triangles.m_head; t; t = t->m_next) {
    t->m_flags &= ~Triangle::VISITED;
    candidates.push_back(t);
  }
  if (candidates.size() > 1) sortByValenceSum(candidates.data(), 0, static_cast<int>(candidates.size()) - 1);

  // Visited candidates count as removed. A candidate that cannot start a strip of minVertices never
  // can later (walks only get shorter as triangles are used up), so a scan skips the leading run
  // of such candidates and of visited ones; each pass still sees the candidates in sorted order.
  size_t firstLive = 0;
  StripBuffer buffer;
  for (;;) {
    Triangle* best = nullptr;
    int bestEdge = 0;
    int bestLen = settings.minVertices;
    int tries = 0;
    bool inDeadRun = true;
    for (size_t i = firstLive; i < candidates.size(); ++i) {
      Triangle* t = candidates[i];
      if (t->isVisited()) {
        if (inDeadRun) firstLive = i + 1;
        continue;
      }
      bool canStart = false;
      for (int e = 0; e < 3; ++e) {
        walkStrip(t, e, buffer, settings);
        const int len = static_cast<int>(buffer.size()) + 2;
        for (const Edge& entry : buffer) entry.m_triangle->m_flags &= ~Triangle::VISITED;
        if (len >= settings.minVertices) canStart = true;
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
      if (best && ++tries > settings.extraStartTries) break;
    }
    if (!best) break;

    walkStrip(best, bestEdge, buffer, settings);
    std::vector<int32_t> strip;
    strip.reserve(buffer.size() + 2);
    strip.push_back(buffer.front().m_triangle->m_vertices[buffer.front().m_edge]->m_index);
    for (size_t k = 0; k < buffer.size(); ++k) {
      const Edge& entry = buffer[k];
      const int corner = (k & 1) ? entry.m_edge : (entry.m_edge + 1) % 3;
      strip.push_back(entry.m_triangle->m_vertices[corner]->m_index);
      order.push_back(entry.m_triangle->m_index);
    }
    strip.push_back(buffer.back().m_triangle->m_vertices[(buffer.back().m_edge + 2) % 3]->m_index);
    strips.push_back(std::move(strip));
  }

  for (const Triangle* t : candidates) {
    if (t->isVisited()) continue;
    for (const Vertex* v : t->m_vertices) leftovers.push_back(v->m_index);
    order.push_back(t->m_index);
  }
}
