/*
 * Tests for hkArray and hkInplaceArray that fix growth and reservation, element order after insert
 * and remove, arguments that live inside the array itself, deep copies, sizing with and without a
 * fill value, and who owns the buffer. Each test builds its own arrays, so no state passes between
 * tests. capacitiesWhilePushing records the capacity after each push, so the growth rule can be
 * compared as one vector.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/hkArray.h"

namespace {

// Pushes 0..count-1 and records getCapacity after every push, so the result has one entry per
// push.
std::vector<int> capacitiesWhilePushing(int count) {
  hkArray<int> a;
  std::vector<int> caps;
  for (int i = 0; i < count; ++i) {
    a.pushBack(i);
    caps.push_back(a.getCapacity());
  }
  return caps;
}

TEST(hkArray, GrowsToTwiceItsSizeStartingAtOne) {
  // Capacity doubles when a push finds the array full, starting from 1: pushes 1..9 give 1, 2, 4,
  // 4, 8, 8, 8, 8, 16, so the first, second, third, fifth and ninth pushes grow it.
  EXPECT_EQ(capacitiesWhilePushing(9), (std::vector<int>{1, 2, 4, 4, 8, 8, 8, 8, 16}));
}

TEST(hkArray, ReserveTakesLargerOfRequestAndDouble) {
  struct Case {
    int startCapacity, request, expected;
  } cases[] = {{0, 5, 5}, {4, 5, 8}, {4, 20, 20}, {8, 3, 8}};
  for (const Case& c : cases) {
    hkArray<int> a;
    a.reserveExactly(c.startCapacity);
    ASSERT_EQ(a.getCapacity(), c.startCapacity);
    a.reserve(c.request);
    EXPECT_EQ(a.getCapacity(), c.expected) << c.startCapacity << " " << c.request;
  }
}

TEST(hkArray, InsertAndRemoveKeepTheDocumentedOrder) {
  hkArray<int> a;
  for (int v : {10, 20, 30, 40}) a.pushBack(v);
  // Index 1 shifts 20, 30 and 40 up by one. Index 5 equals the size at that point, so inserting
  // there appends.
  a.insertAt(1, 15);
  a.insertAt(5, 50);
  EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{10, 15, 20, 30, 40, 50}));
  a.removeAt(1);  // last element moves into the gap
  EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{10, 50, 20, 30, 40}));
  a.removeAtAndCopy(1);  // order kept
  EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{10, 20, 30, 40}));
  const int more[] = {1, 2};
  // The pointer-and-count form inserts both values as one block at the front and keeps their
  // order.
  a.insertAt(0, more, 2);
  EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{1, 2, 10, 20, 30, 40}));
}

TEST(hkArray, PushBackOfOwnElementSurvivesGrowth) {
  hkArray<std::string> a;
  a.pushBack("first element long enough to live on the heap");
  // a[0] refers into storage that the pushes may reallocate, so each push must read the value
  // before the buffer it lives in is released. The long string keeps its text on the heap, so a
  // dangling reference would show.
  for (int i = 0; i < 6; ++i) a.pushBack(a[0]);
  for (const std::string& s : a) EXPECT_EQ(s, a[0]);
}

TEST(hkArray, CopiesAreDeepIncludingNestedArrays) {
  hkArray<hkArray<int>> outer;
  outer.expandOne().pushBack(7);
  hkArray<hkArray<int>> copy(outer);
  // Writes to the copy's inner array must not reach outer, so the copy constructor copies nested
  // arrays rather than sharing their buffers.
  copy[0][0] = 8;
  copy[0].pushBack(9);
  EXPECT_EQ(outer[0].getSize(), 1);
  EXPECT_EQ(outer[0][0], 7);
  // Copy assignment also gives outer[0] a buffer of its own, which the test checks by comparing
  // data pointers.
  outer = copy;
  EXPECT_EQ(outer[0].getSize(), 2);
  EXPECT_NE(outer[0].getData(), copy[0].getData());
}

TEST(hkArray, SetSizeWithFillTakenFromTheArrayItself) {
  hkArray<std::string> a;
  a.pushBack("a fill text long enough to live on the heap");
  // Growing from 1 to 9 reallocates while the fill value is a[0], an element of the same array, so
  // the fill must be read before the old storage goes.
  a.setSize(9, a[0]);
  EXPECT_EQ(a.getSize(), 9);
  for (const std::string& s : a) EXPECT_EQ(s, "a fill text long enough to live on the heap");
  // Shrinking with a fill taken from inside the array fills nothing. Only the size drops, to 2.
  a.setSize(2, a[1]);
  EXPECT_EQ(a.getSize(), 2);
}

TEST(hkArray, SetSizeValueInitialisesAndShrinkReducesCapacity) {
  hkArray<unsigned short> a;
  a.reserveExactly(10);
  // Without a fill, the new elements are value-initialised, so the unsigned shorts read 0.
  a.setSize(3);
  for (unsigned short v : a) EXPECT_EQ(v, 0);
  // reduceArrayCapacity brings capacity 10 down to the size 3, and clearAndDeallocate then drops
  // it to 0.
  reduceArrayCapacity(a);
  EXPECT_EQ(a.getCapacity(), 3);
  a.clearAndDeallocate();
  EXPECT_EQ(a.getCapacity(), 0);
}

TEST(hkArray, InplaceBufferIsUnownedUntilItOverflows) {
  hkInplaceArray<int, 4> a;
  // The packed capacity-and-flags word is checked before any push.
  EXPECT_EQ(a.getCapacityAndFlags(), 0x80000004u);
  for (int i = 0; i < 4; ++i) a.pushBack(i);
  EXPECT_FALSE(a.wasReallocated());
  // The fifth push overflows the four in-place slots. The array moves to a heap buffer it owns,
  // with the capacity doubled to 8 and the first four values carried over.
  a.pushBack(4);
  EXPECT_TRUE(a.wasReallocated());
  EXPECT_TRUE(a.ownsBuffer());
  EXPECT_EQ(a.getCapacity(), 8);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a[i], i);
  // Moving an array that has left its in-place storage into a plain hkArray keeps all five
  // elements.
  hkArray<int> moved(std::move(a));
  EXPECT_EQ(moved.getSize(), 5);
}

TEST(hkArray, CallerBufferIsNeverFreed) {
  int buffer[2] = {5, 6};
  {
    hkArray<int> a;
    // The caller buffer is given as size 2 and capacity 2, so it is already full and the next push
    // must move the elements out.
    a.setDataUnowned(buffer, 2, 2);
    a.pushBack(7);  // moves to the heap, the buffer keeps its values
    EXPECT_EQ(a[2], 7);
    EXPECT_EQ(a[0], 5);
  }
  // After the array is destroyed, the buffer still holds 5 and 6: it was neither freed nor written
  // past its end.
  EXPECT_EQ(buffer[0], 5);
  EXPECT_EQ(buffer[1], 6);
}

}  // namespace
