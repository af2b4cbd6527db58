#include "collide/mopp/sortPrimitivesByMin.h"

#include <utility>
#include <vector>

#include "kit/Parallel.h"

namespace {

// When both sides of a partition hold at least this many records they are sorted in parallel. Such
// sides (about 2 ms of sorting each on one thread) only occur in nodes of 64k records and more,
// near the root of a large tree, where fewer subtrees are split in parallel than there are
// threads; further down the splitter's parallel subtrees keep the threads busy.
constexpr int kParallelSortRecords = 32768;

// Where the sort below leaves the records of a range of n equal minima: target[x] for the record
// at offset x. Each pass exchanges the range end for end (reversing it, an odd middle staying) and
// then sorts the two halves of length h = n / 2 alike. Since the order of a half commutes with
// reversing that half, the order of n follows from the order F of h: offset x of the first half
// goes to n - 1 - F[x], offset y of the second half to h - 1 - F[y].
void equalMinimaOrder(int n, std::vector<int>& target) {
  target.resize(std::size_t(n));
  int lengths[32];
  int levels = 0;
  for (int m = n; m > 1; m /= 2) lengths[levels++] = m;
  target[0] = 0;
  while (levels > 0) {
    const int len = lengths[--levels], h = len / 2;
    for (int y = 0; y < h; ++y) target[std::size_t(len - h + y)] = h - 1 - target[std::size_t(y)];
    if (len & 1) target[std::size_t(h)] = h;
    for (int x = 0; x < h; ++x) target[std::size_t(x)] = len - 1 - target[std::size_t(x)];
  }
}

// One Hoare partition pass of [i, j] around p, leaving i and j where the plain scan loop
//   do { while (a[i] < p) ++i; while (p < a[j]) --j; if (j < i) break;
//        if (j != i) swap(a[i], a[j]); ++i; --j; } while (i <= j);
// leaves them, with the same exchanges. While the unscanned middle holds two disjoint blocks, the
// records each scan would stop at are found a block at a time without branches, and the k-th stop
// from the left is exchanged with the k-th from the right, as that loop pairs them; both blocks
// only see records no exchange has touched yet. Runs already on their side are passed by plain
// scans first, as sorted input is common. The crossing is left to the loop itself.
template <int kBlock>
void partitionByMin(MoppPrimitiveRecord* a, float p, int& i, int& j) {
  unsigned char offsetsL[kBlock];
  unsigned char offsetsR[kBlock];
  int l = i;  // first record of the left block
  int r = j;  // last record of the right block
  int countL = 0, startL = 0, countR = 0, startR = 0;
  for (;;) {
    if (countL == 0)
      while (r - l + 1 >= 2 * kBlock && a[l].m_min < p) ++l;
    if (countR == 0)
      while (r - l + 1 >= 2 * kBlock && p < a[r].m_min) --r;
    if (r - l + 1 < 2 * kBlock) break;
    if (countL == 0) {
      startL = 0;
      const MoppPrimitiveRecord* block = a + l;
      for (int t = 0; t < kBlock; ++t) {
        offsetsL[countL] = static_cast<unsigned char>(t);
        countL += !(block[t].m_min < p);
      }
    }
    if (countR == 0) {
      startR = 0;
      const MoppPrimitiveRecord* block = a + r;
      for (int t = 0; t < kBlock; ++t) {
        offsetsR[countR] = static_cast<unsigned char>(t);
        countR += !(p < block[-t].m_min);
      }
    }
    const int pairs = countL < countR ? countL : countR;
    if (pairs > 0) {
      for (int m = 0; m < pairs; ++m) std::swap(a[l + offsetsL[startL + m]], a[r - offsetsR[startR + m]]);
      // Where the loop stands after this exchange; it stops here when the two have crossed.
      i = l + offsetsL[startL + pairs - 1] + 1;
      j = r - offsetsR[startR + pairs - 1] - 1;
    }
    startL += pairs;
    countL -= pairs;
    startR += pairs;
    countR -= pairs;
    if (countL == 0) l += kBlock;
    if (countR == 0) r -= kBlock;
  }
  if (i > j) return;
  // The loop's scans would pass every record between there and the next stop found, if any.
  i = countL > 0 ? l + offsetsL[startL] : l;
  j = countR > 0 ? r - offsetsR[startR] : r;
  do {
    while (a[i].m_min < p) ++i;
    while (p < a[j].m_min) --j;
    if (j < i) break;
    if (j != i) std::swap(a[i], a[j]);
    ++i;
    --j;
  } while (i <= j);
}

// Each partition is final, so sorting the smaller side first and looping on the larger gives the
// same order as any other order of the sub-sorts while bounding the recursion depth; sides sorted
// in parallel are both large, which bounds that depth too.
void sortRangeByMin(MoppPrimitiveRecord* records, int lo, int hi) {
  while (lo < hi) {
    int i = lo;
    int j = hi;
    // Small blocks keep most of the many short ranges off the branching loop.
    const float p = records[(lo + hi) >> 1].m_min;
    if (hi - lo >= 2048) {
      partitionByMin<128>(records, p, i, j);
    } else {
      partitionByMin<16>(records, p, i, j);
    }
    if (j - lo >= kParallelSortRecords && hi - i >= kParallelSortRecords) {
      // The two sides hold separate records.
      Parallel::invoke([=] { sortRangeByMin(records, lo, j); }, [=] { sortRangeByMin(records, i, hi); });
      return;
    }
    if (j - lo < hi - i) {
      if (lo < j) sortRangeByMin(records, lo, j);
      lo = i;
    } else {
      if (i < hi) sortRangeByMin(records, i, hi);
      hi = j;
    }
  }
}

}  // namespace

void sortPrimitivesByMin(MoppPrimitiveRecord* records, int lo, int hi) {
  // Copies of one primitive (equal minima throughout) would take every exchange of every pass;
  // their final order is worked out directly. It pairs the offsets up (applying it twice gives
  // back the start), so it is carried out by exchanges too.
  constexpr int kShortRange = 64;  // sorted as fast as checked
  bool allEqual = hi - lo >= kShortRange && records[hi].m_min == records[lo].m_min;
  for (int k = lo + 1; allEqual && k < hi; ++k) allEqual = records[k].m_min == records[lo].m_min;
  if (allEqual) {
    thread_local std::vector<int> target;
    const int n = hi - lo + 1;
    equalMinimaOrder(n, target);
    for (int x = 0; x < n; ++x) {
      const int y = target[std::size_t(x)];
      if (x < y) std::swap(records[lo + x], records[lo + y]);
    }
    return;
  }
  sortRangeByMin(records, lo, hi);
}
