/*
 * Checks Parallel's helpers against what one sequential pass gives, under tbb::global_control
 * limits of one thread, two threads and the default concurrency. The range and block helpers must
 * hand out every item once, in non-empty pieces, and the joined helper must combine the per-block
 * outputs in block order. The nested calls must run both sides before returning, and the sort must
 * match std::sort. An exception thrown by any piece must reach the caller. A final test routes
 * warnings from many pieces through hkBaseSystem's report callback and counts each one.
 */
#include <gtest/gtest.h>
#include <tbb/global_control.h>
#include <tbb/info.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kit/Parallel.h"
#include "kit/hkBaseSystem.h"
#include "kit/hkError.h"

namespace {

// Parallelism limits for each test to run under; 1 keeps all work on one thread, and the default
// concurrency may equal 1 or 2 on small machines.
std::vector<int> threadCounts() {
  return {1, 2, int(tbb::info::default_concurrency())};
}

TEST(Parallel, ForRangeCoversEveryItemOnce) {
  for (const int threads : threadCounts()) {
    // The limit lasts while `limit` is alive, so each outer iteration runs under its own cap.
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, size_t(threads));
    // A count of 0 must call the body never, because any call would fail ASSERT_LT(begin, end);
    // grain 0 must still be accepted.
    for (const int count : {0, 1, 7, 1000, 100003}) {
      for (const int grain : {0, 1, 64, 5000}) {
        SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(count) + " items, grain " +
                     std::to_string(grain));
        std::vector<int> hits(size_t(count), 0);
        Parallel::forRange(count, grain, [&](int begin, int end) {
          ASSERT_LE(0, begin);
          ASSERT_LT(begin, end);
          ASSERT_LE(end, count);
          for (int i = begin; i < end; ++i) ++hits[size_t(i)];
        });
        int wrong = 0;
        // Counts items visited zero times or more than once.
        for (int h : hits) wrong += h != 1;
        EXPECT_EQ(wrong, 0);
      }
    }
  }
}

// Each block writes a list of its own, of a length that varies with the items; the joined lists
// are those of one pass, and every block is whole, in order and of the given size but the last.
TEST(Parallel, ForBlocksJoinedGivesTheOnePassOutputs) {
  for (const int threads : threadCounts()) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, size_t(threads));
    for (const int count : {0, 1, 7, 64, 65, 100003}) {
      for (const int blockSize : {0, 1, 64, 5000, 200000}) {
        SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(count) + " items, blocks of " +
                     std::to_string(blockSize));
        std::vector<int> expected;
        // Item i is output i % 3 times, so blocks write lists of uneven length; for example items
        // 0..4 give 1, 2, 2, 4.
        for (int i = 0; i < count; ++i)
          for (int k = 0; k < i % 3; ++k) expected.push_back(i);
        // A block size of 0 is expected to act as 1.
        const int size = std::max(blockSize, 1);
        std::vector<int> joined;
        std::vector<std::pair<int, int>> blocks;
        Parallel::forBlocksJoined<std::vector<int>>(
            count, blockSize,
            [&](int begin, int end, std::vector<int>& out) {
              // The block's bounds go first so the joining step can check them; the items come
              // after.
              out.push_back(begin);  // the block's range, noted first
              out.push_back(end);
              for (int i = begin; i < end; ++i)
                for (int k = 0; k < i % 3; ++k) out.push_back(i);
            },
            [&](const std::vector<int>& out) {
              blocks.push_back({out[0], out[1]});
              joined.insert(joined.end(), out.begin() + 2, out.end());
            });
        EXPECT_TRUE(joined == expected);
        // The blocks are a ceiling division of the items; for example 100003 items in blocks of
        // 5000 give 21 blocks, and 0 items give none.
        ASSERT_EQ(int(blocks.size()), (count + size - 1) / size);
        for (size_t b = 0; b < blocks.size(); ++b) {
          EXPECT_EQ(blocks[b].first, int(b) * size);
          // Blocks must arrive at the join in order, each starting at b * size, with the last one
          // cut at count.
          EXPECT_EQ(blocks[b].second, std::min(count, int(b + 1) * size));
        }
      }
    }
  }
}

// Splits [lo, hi) in halves down to single items and sums them bottom up.
long long nestedSum(const std::vector<int>& values, int lo, int hi) {
  // The recursion needs hi > lo; with 4097 values the halves are uneven, so sizes of 1 and 2 both
  // occur.
  if (hi - lo == 1) return values[size_t(lo)];
  const int mid = (lo + hi) / 2;
  long long left = 0, right = 0;
  // Both sides write their own local, and the locals are read after invoke returns, so invoke must
  // finish both before returning.
  Parallel::invoke([&] { left = nestedSum(values, lo, mid); }, [&] { right = nestedSum(values, mid, hi); });
  return left + right;
}

// The same, halves of at least `cutOff` items in parallel and smaller ones one after the other.
long long nestedSumIf(const std::vector<int>& values, int lo, int hi, int cutOff) {
  if (hi - lo == 1) return values[size_t(lo)];
  const int mid = (lo + hi) / 2;
  long long left = 0, right = 0;
  // With a cut-off of 1 every split runs in parallel; with 100000, which is more than 4097, none
  // does.
  Parallel::invokeIf(
      hi - lo >= cutOff, [&] { left = nestedSumIf(values, lo, mid, cutOff); },
      [&] { right = nestedSumIf(values, mid, hi, cutOff); });
  return left + right;
}

TEST(Parallel, NestedInvokeRunsBothSidesEveryTime) {
  std::vector<int> values(4097);
  long long expected = 0;
  // Each value lies in 0..999, so the sum over 4097 values fits easily.
  for (size_t i = 0; i < values.size(); ++i) expected += values[i] = int(i * 7919 % 1000);
  for (const int threads : threadCounts()) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, size_t(threads));
    EXPECT_EQ(nestedSum(values, 0, int(values.size())), expected) << threads << " threads";
    for (const int cutOff : {1, 64, 100000}) {
      EXPECT_EQ(nestedSumIf(values, 0, int(values.size()), cutOff), expected)
          << threads << " threads, cut-off " << cutOff;
    }
  }
}

TEST(Parallel, InvokeIfRunsSmallHalvesInOrderOnTheCallingThread) {
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<int> order;
  // With false the two calls run one after the other on the calling thread, first then second.
  Parallel::invokeIf(
      false,
      [&] {
        order.push_back(1);
        EXPECT_EQ(std::this_thread::get_id(), caller);
      },
      [&] {
        order.push_back(2);
        EXPECT_EQ(std::this_thread::get_id(), caller);
      });
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// Large ranges of many shapes (random, sorted, reversed, few distinct keys, all alike) come out as
// std::sort leaves them, on any number of threads.
TEST(Parallel, SortGivesTheSequentialOrder) {
  std::mt19937 random(7);
  std::vector<std::vector<std::pair<unsigned, int>>> inputs;
  for (const int n : {0, 1, 1000, 16384, 300001}) {
    std::vector<std::pair<unsigned, int>> values(static_cast<size_t>(n));
    // The second field holds the original index, so every pair is distinct; that makes the sorted
    // order unique and lets it be compared with std::sort even where the keys repeat.
    for (int i = 0; i < n; ++i) values[size_t(i)] = {unsigned(random()), i};
    inputs.push_back(values);
    std::sort(values.begin(), values.end());
    inputs.push_back(values);
    std::reverse(values.begin(), values.end());
    inputs.push_back(values);
    // These start from the reversed sorted list: keys cut to three values, then all keys equal.
    for (auto& v : values) v.first %= 3;
    inputs.push_back(values);
    for (auto& v : values) v.first = 5;
    inputs.push_back(values);
  }
  for (const int threads : threadCounts()) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, size_t(threads));
    for (const auto& input : inputs) {
      std::vector<std::pair<unsigned, int>> expected = input, sorted = input;
      std::sort(expected.begin(), expected.end());
      Parallel::sort(sorted.begin(), sorted.end(), std::less<std::pair<unsigned, int>>());
      EXPECT_TRUE(sorted == expected) << threads << " threads, " << input.size() << " values";
    }
  }
}

TEST(Parallel, ExceptionOfAPieceReachesTheCaller) {
  // Thrown by the calling thread's first piece, or by a piece another thread may take.
  for (const int thrower : {0, 5000}) {
    // Thrower 0 sits in the first piece; 5000 sits in a piece that another thread may take.
    EXPECT_THROW(Parallel::forRange(10000, 10,
                                    [thrower](int begin, int end) {
                                      if (begin <= thrower && thrower < end) throw std::bad_alloc();
                                    }),
                 std::bad_alloc);
  }
  // The join callback fails the test if it is ever called, so no block may be joined once any
  // block has thrown.
  EXPECT_THROW(Parallel::forBlocksJoined<std::vector<int>>(
                   10000, 10,
                   [](int begin, int, std::vector<int>&) {
                     if (begin == 5000) throw std::bad_alloc();
                   },
                   [](const std::vector<int>&) { ADD_FAILURE() << "joined after a failed block"; }),
               std::bad_alloc);
  EXPECT_THROW(Parallel::invoke([] {}, [] { throw std::bad_alloc(); }), std::bad_alloc);
  // The exception must come through both the sequential path and the parallel path.
  for (const bool inParallel : {false, true}) {
    EXPECT_THROW(Parallel::invokeIf(
                     inParallel, [] {}, [] { throw std::bad_alloc(); }),
                 std::bad_alloc);
  }
}

std::vector<std::string> g_lines;

int collect(const char* text, void*) {
  g_lines.push_back(text);
  return 0;
}

// The report channel takes reports from several threads in parallel, each arriving whole.
TEST(Parallel, ReportsFromPiecesArriveWhole) {
  g_lines.clear();
  // The callback is set before the parallel run and shut down after it, so g_lines holds only this
  // run's reports.
  hkBaseSystem::init(nullptr, collect);
  Parallel::forRange(400, 1, [](int begin, int end) {
    // Grain 1 lets every item become its own piece, which gives the most concurrent reports.
    for (int i = begin; i < end; ++i) HK_WARN_AT(0x1234, "piece", i, "report " << i);
  });
  hkBaseSystem::quit();
  ASSERT_EQ(g_lines.size(), 400u);
  std::vector<int> seen(400, 0);
  for (const std::string& line : g_lines) {
    int number = -1;
    // %*d skips the number in parentheses; a return of 1 means the report number was read.
    ASSERT_EQ(std::sscanf(line.c_str(), "piece(%*d): [0x00001234] Warning : report %d\n", &number), 1)
        << line;
    ASSERT_TRUE(number >= 0 && number < 400) << line;
    ++seen[size_t(number)];
  }
  // Each of the 400 reports arrives exactly once, with none lost and none doubled.
  for (int i = 0; i < 400; ++i) EXPECT_EQ(seen[size_t(i)], 1) << i;
}

}  // namespace
