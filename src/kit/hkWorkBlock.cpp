/*
 * Takes one block from hkMemoryRouter's heap or temporary allocator and hands it back to that same
 * allocator with its size. The source is stored with the block, so reset frees it the way it was
 * taken. A move passes the block to the new holder and empties the old one, so only one holder
 * ever frees it.
 */
#include "kit/hkWorkBlock.h"

#include "kit/hkMemoryRouter.h"

hkWorkBlock::hkWorkBlock(int numBytes, Source source) : m_size(numBytes), m_source(source) {
  hkMemoryRouter& memory = hkMemoryRouter::getInstance();
  m_data = source == HEAP ? memory.heapAlloc(numBytes) : memory.tempAlloc(numBytes);
}

hkWorkBlock::hkWorkBlock(hkWorkBlock&& other) noexcept
    : m_data(other.m_data), m_size(other.m_size), m_source(other.m_source) {
  other.m_data = nullptr;
  other.m_size = 0;
}

hkWorkBlock& hkWorkBlock::operator=(hkWorkBlock&& other) noexcept {
  if (this != &other) {
    // The block this holder already owns goes back before it takes the other's block.
    reset();
    m_data = other.m_data;
    m_size = other.m_size;
    m_source = other.m_source;
    other.m_data = nullptr;
    other.m_size = 0;
  }
  return *this;
}

void hkWorkBlock::reset() {
  if (m_data == nullptr) return;
  hkMemoryRouter& memory = hkMemoryRouter::getInstance();
  if (m_source == HEAP) {
    memory.heapFree(m_data, m_size);
  } else {
    memory.tempFree(m_data, m_size);
  }
  m_data = nullptr;
  m_size = 0;
}
