/*
 * Serves blocks of at least kMinBytes in one of two ways. Under a sanitizer or off Linux they come
 * straight from malloc and nothing is kept. Otherwise each block is its own anonymous mapping,
 * rounded up to and aligned on 2 MiB, with a 4096-byte header page just before it that records
 * what to unmap. A single spare slot, guarded by a mutex, holds the largest block freed so far;
 * allocate takes it when it fits, and release or releaseSpare drop whichever block loses out.
 */
#include "kit/hkLargeBlocks.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

#include "kit/hkCheck.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TESS_HEAP_LARGE_BLOCKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__linux__)
// GCC signals sanitizers with these macros where Clang answers __has_feature; defining the macro
// twice with the same value is allowed.
#define TESS_HEAP_LARGE_BLOCKS 1
#endif

#ifdef TESS_HEAP_LARGE_BLOCKS

void* hkLargeBlocks::allocate(size_t numBytes) {
  HK_CHECK(numBytes >= kMinBytes);
  void* p = std::malloc(numBytes);
  if (!p) throw std::bad_alloc();
  return p;
}

void hkLargeBlocks::release(void* p, size_t numBytes) {
  // A null p goes to free, which does nothing.
  HK_CHECK(p == nullptr || numBytes >= kMinBytes);
  std::free(p);
}

void hkLargeBlocks::releaseSpare() {}

bool hkLargeBlocks::keepsFreedBlocks() {
  return false;
}

#else

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr size_t kHuge = size_t(2) << 20;
constexpr size_t kHeader = 4096;  // a small page before the block says what to unmap

struct Header {
  void* m_mapping;
  size_t m_mappingBytes;
  size_t m_blockBytes;  // whole huge pages
};

size_t roundUp(size_t n, size_t to) {
  return (n + to - 1) / to * to;
}

Header& headerOf(void* block) {
  return *reinterpret_cast<Header*>(static_cast<char*>(block) - kHeader);
}

void* mapBlock(size_t blockBytes) {
  // Maps one extra 2 MiB so that a 2 MiB boundary with a header page before it always fits: for 4
  // MiB the mapping is 4096 + 4 MiB + 2 MiB, and the unused head and tail are unmapped below.
  const size_t length = kHeader + blockBytes + kHuge;
  void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) throw std::bad_alloc();
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(base);
  const std::uintptr_t block = (start + kHeader + kHuge - 1) & ~std::uintptr_t(kHuge - 1);
  const std::uintptr_t mapping = block - kHeader;
  const std::uintptr_t end = block + blockBytes;
  if (mapping > start) munmap(base, mapping - start);
  if (start + length > end) munmap(reinterpret_cast<void*>(end), start + length - end);
  // Asks for transparent huge pages; the result is ignored, so the block works with small pages
  // too.
  madvise(reinterpret_cast<void*>(block), blockBytes, MADV_HUGEPAGE);
  void* p = reinterpret_cast<void*>(block);
  headerOf(p) = Header{reinterpret_cast<void*>(mapping), end - mapping, blockBytes};
  return p;
}

void unmapBlock(void* p) {
  if (!p) return;
  const Header h = headerOf(p);
  munmap(h.m_mapping, h.m_mappingBytes);
}

struct Spare {
  std::mutex m_lock;
  void* m_block = nullptr;
};

Spare& spare() {
  static Spare s;
  return s;
}

}  // namespace

void* hkLargeBlocks::allocate(size_t numBytes) {
  HK_CHECK(numBytes >= kMinBytes);
  const size_t blockBytes = roundUp(numBytes, kHuge);
  {
    Spare& s = spare();
    std::lock_guard<std::mutex> hold(s.m_lock);
    // Not for a request of less than half the block: a later, larger one may want it.
    if (s.m_block) {
      const size_t kept = headerOf(s.m_block).m_blockBytes;
      // Reuse only a spare at least as large as the rounded request and at most twice it: a kept 8
      // MiB serves 4 or 6 MiB, but a kept 16 MiB does not serve 6 MiB, because 8 > 6.
      if (kept >= blockBytes && kept / 2 <= blockBytes) {
        void* p = s.m_block;
        s.m_block = nullptr;
        return p;
      }
    }
  }
  // Mapped outside the lock, so other threads are not held up by the system call.
  return mapBlock(blockBytes);
}

void hkLargeBlocks::release(void* p, size_t numBytes) {
  if (!p) return;
  // p must come from this allocate, since its header page is read to check the size.
  HK_CHECK(numBytes >= kMinBytes && roundUp(numBytes, kHuge) <= headerOf(p).m_blockBytes);
  void* dropped = p;
  {
    Spare& s = spare();
    std::lock_guard<std::mutex> hold(s.m_lock);
    // The larger block stays as the spare and the other is unmapped after the lock is dropped;
    // with equal sizes the old spare stays and p goes.
    if (!s.m_block || headerOf(s.m_block).m_blockBytes < headerOf(p).m_blockBytes) {
      dropped = s.m_block;
      s.m_block = p;
    }
  }
  // unmapBlock returns at once for null, the case where p became the only spare.
  unmapBlock(dropped);
}

void hkLargeBlocks::releaseSpare() {
  void* dropped;
  {
    Spare& s = spare();
    std::lock_guard<std::mutex> hold(s.m_lock);
    dropped = s.m_block;
    s.m_block = nullptr;
  }
  unmapBlock(dropped);
}

bool hkLargeBlocks::keepsFreedBlocks() {
  return true;
}

#endif
