// Base of the geometry-processing meshes: pooled vertex and triangle records kept in two doubly
// linked lists, the newest record first.
#pragma once

#include <memory>
#include <vector>

#include "kit/hkReferencedObject.h"

// Hands out records from blocks of 32, so a mesh makes few allocations. Records live until the
// pool is cleared.
template <typename T>
class hkgpRecordPool {
 public:
  static constexpr int kBlockSize = 32;

  T* allocate() {
    if (m_usedInLastBlock == kBlockSize || m_blocks.empty()) {
      m_blocks.emplace_back(new T[kBlockSize]());
      m_usedInLastBlock = 0;
    }
    T* record = &m_blocks.back()[m_usedInLastBlock++];
    *record = T();
    return record;
  }

  void clear() {
    m_blocks.clear();
    m_usedInLastBlock = 0;
  }

 private:
  std::vector<std::unique_ptr<T[]>> m_blocks;
  int m_usedInLastBlock = 0;
};

// Intrusive list of records that carry `m_prev` and `m_next`; new records go to the head.
template <typename T>
struct hkgpRecordList {
  T* m_head = nullptr;
  int m_size = 0;

  void pushFront(T* record) {
    record->m_prev = nullptr;
    record->m_next = m_head;
    if (m_head) m_head->m_prev = record;
    m_head = record;
    ++m_size;
  }
  void reset() {
    m_head = nullptr;
    m_size = 0;
  }
};

// Mesh of pooled records: the vertex and triangle lists (newest first) and their pools.
template <typename EDGE, typename VERTEX, typename TRIANGLE>
class hkgpAbstractMesh : public hkReferencedObject {
 public:
  using Edge = EDGE;
  using Vertex = VERTEX;
  using Triangle = TRIANGLE;

  hkgpAbstractMesh() = default;
  hkgpAbstractMesh(const hkgpAbstractMesh&) = delete;
  hkgpAbstractMesh& operator=(const hkgpAbstractMesh&) = delete;

  // Empties the vertex and triangle pools.
  virtual void clear() {
    m_vertexPool.clear();
    m_trianglePool.clear();
    m_vertices.reset();
    m_triangles.reset();
  }

  Vertex* vertices() { return m_vertices.m_head; }
  const Vertex* vertices() const { return m_vertices.m_head; }
  int numVertices() const { return m_vertices.m_size; }
  Triangle* triangles() { return m_triangles.m_head; }
  const Triangle* triangles() const { return m_triangles.m_head; }
  int numTriangles() const { return m_triangles.m_size; }

 protected:
  Vertex* newVertex() {
    Vertex* v = m_vertexPool.allocate();
    m_vertices.pushFront(v);
    return v;
  }
  Triangle* newTriangle() {
    Triangle* t = m_trianglePool.allocate();
    m_triangles.pushFront(t);
    return t;
  }

 private:
  hkgpRecordPool<Vertex> m_vertexPool;
  hkgpRecordPool<Triangle> m_trianglePool;
  hkgpRecordList<Vertex> m_vertices;
  hkgpRecordList<Triangle> m_triangles;
};
