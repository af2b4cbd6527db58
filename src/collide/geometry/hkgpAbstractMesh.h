// Base of the geometry-processing meshes: pooled vertex and triangle records kept in two doubly
// linked lists, the newest record first.
#pragma once

#include <memory>
#include <vector>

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
