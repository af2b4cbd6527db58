// Parallel work on oneTBB. Each piece of work writes only outputs of its own, so no result depends
// on the number of threads or on their timing; an exception thrown by a piece reaches the caller.
#pragma once

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "kit/hkCheck.h"

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TESS_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define TESS_THREAD_SANITIZER 1
#endif

#ifdef TESS_THREAD_SANITIZER
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace Parallel {

namespace detail {

// The scheduler hands work over inside its own library, which the thread sanitizer does not see.
// These marks tell it what the hand-over guarantees: everything before the call happens before
// each piece, and each piece before everything after the call. Pieces stay unordered among
// themselves, so a race between two of them is still reported.
struct HandOver {
#ifdef TESS_THREAD_SANITIZER
  char m_start = 0;
  char m_finish = 0;
  HandOver() {
    __tsan_release(&m_start);
  }
  void begin() {
    __tsan_acquire(&m_start);
  }
  void end() {
    __tsan_release(&m_finish);
  }
  ~HandOver() {
    __tsan_acquire(&m_finish);
  }
#else
  void begin() {}
  void end() {}
#endif
};

// Marks the start of one piece and its finish however it ends: a piece that throws hands its
// exception object over to the calling thread, which frees it.
class PieceMarks {
 public:
  explicit PieceMarks(HandOver& handOver) : m_handOver(handOver) { m_handOver.begin(); }
  ~PieceMarks() { m_handOver.end(); }
  PieceMarks(const PieceMarks&) = delete;
  PieceMarks& operator=(const PieceMarks&) = delete;

 private:
  HandOver& m_handOver;
};

}  // namespace detail

// Calls body(begin, end) on pieces of about `grain` items that together cover [0, count) once,
// possibly in parallel.
template <typename Body>
void forRange(int count, int grain, const Body& body) {
  if (count <= 0) return;
  if (grain < 1) grain = 1;
  if (count <= grain) {
    body(0, count);
    return;
  }
  detail::HandOver handOver;
  tbb::parallel_for(tbb::blocked_range<int>(0, count, size_t(grain)), [&](const tbb::blocked_range<int>& r) {
    detail::PieceMarks marks(handOver);
    body(r.begin(), r.end());
  });
}

// Calls body(begin, end, out) on the blocks [0, blockSize), [blockSize, 2 * blockSize), ... that
// together cover [0, count), possibly in parallel, each with an output of its own (an `Out` made
// by its default constructor); then join(out) with every block's output in block order, on the
// calling thread. The joined outputs are those of one pass over [0, count), on any number of
// threads.
template <typename Out, typename Body, typename Join>
void forBlocksJoined(int count, int blockSize, const Body& body, const Join& join) {
  if (count <= 0) return;
  if (blockSize < 1) blockSize = 1;
  const int blocks = count / blockSize + (count % blockSize != 0 ? 1 : 0);
  std::vector<Out> outs(static_cast<std::size_t>(blocks));
  forRange(blocks, 1, [&](int first, int last) {
    for (int b = first; b < last; ++b) {
      const int begin = b * blockSize;
      body(begin, begin + std::min(blockSize, count - begin), outs[static_cast<std::size_t>(b)]);
    }
  });
  for (Out& out : outs) join(out);
}

// Runs first and second, possibly in parallel; returns when both are done.
template <typename First, typename Second>
void invoke(const First& first, const Second& second) {
  detail::HandOver handOver;
  tbb::task_group group;
  // The scheduler runs its own copy of this closure, so another thread reads nothing of this frame
  // before the hand-over mark.
  group.run([&handOver, &second] {
    detail::PieceMarks marks(handOver);
    second();
  });
  try {
    first();
  } catch (...) {
    group.wait();
    throw;
  }
  group.wait();
}

// Runs first and second: in parallel when `inParallel`, else first and then second on the calling
// thread. For work split in two halves, recursively, that pays for handing a half to another thread
// only when it is large: the caller decides by a size cut-off, written beside the call.
template <typename First, typename Second>
void invokeIf(bool inParallel, const First& first, const Second& second) {
  if (inParallel) {
    invoke(first, second);
    return;
  }
  first();
  second();
}

// Sorts [first, last) by `less`, large ranges on several threads. `less` must be a strict total
// order on the values (no two compare equal unless alike), so that every way of sorting gives the
// same sequence.
template <typename Iterator, typename Less>
void sort(Iterator first, Iterator last, const Less& less, int depth = 0) {
  // One thread sorts 16384 items in well under a millisecond; handing smaller parts to other
  // threads costs more than it saves.
  constexpr long kSequentialItems = 16384;
  constexpr int kMaxDepth = 24;  // beyond it (an unlucky run of pivots) one thread sorts the rest
  const long n = long(last - first);
  if (n < kSequentialItems || depth >= kMaxDepth) {
    std::sort(first, last, less);
    return;
  }
  // Median of three as the pivot; values equal to it end up between the two parts.
  auto a = first[0], b = first[n / 2], c = last[-1];
  if (less(b, a)) std::swap(a, b);
  if (less(c, b)) std::swap(b, c);
  if (less(b, a)) std::swap(a, b);
  const auto pivot = b;
  HK_CHECK(!less(pivot, pivot));  // a strict order compares no value below itself
  const Iterator lowEnd = std::partition(first, last, [&](const auto& x) { return less(x, pivot); });
  const Iterator highStart = std::partition(lowEnd, last, [&](const auto& x) { return !less(pivot, x); });
  invoke([&] { sort(first, lowEnd, less, depth + 1); }, [&] { sort(highStart, last, less, depth + 1); });
}

}  // namespace Parallel
