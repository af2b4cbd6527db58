/*
 * Runs each broken precondition in a death test and expects stderr to match a pattern that names
 * the failed condition and, in some cases, the header and line it came from. The cases cover index
 * checks of hkArray, hkInplaceArray, hkLocalBuffer and hkVector4, back() on an empty array,
 * removeAt past the end, and two temporary blocks from hkMemoryRouter freed in the order they were
 * taken.
 */
#include <gtest/gtest.h>

#include <functional>

#include "kit/hkArray.h"
#include "kit/hkCheck.h"
#include "kit/hkMemoryRouter.h"
#include "kit/hkVector4.h"

namespace {

// Keeps a read from being dropped as unused.
volatile int g_sink;

// One death case holds a label for the trace, the code that breaks a precondition, and a regular
// expression for stderr.
struct BrokenPrecondition {
  const char* name;
  std::function<void()> run;
  const char* report;  // what stderr shows: the condition, then file and line
};

// Reads past the size but inside the capacity touch memory the container owns, so neither the
// memory sanitizer nor the program itself notices them: only the checks do.
TEST(hkCheckDeathTest, BrokenPreconditionsStopTheProcessNamingTheCondition) {
  // When HK_CHECKS_ON is zero, none of these cases would die, so the test is skipped rather than
  // failed.
  if (!HK_CHECKS_ON) GTEST_SKIP() << "built without TESS_CHECKS: the checks are compiled out";
  // The threadsafe style re-executes the test binary for each death case instead of forking the
  // process as it stands.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const BrokenPrecondition cases[] = {
      {"element 6 of 5 in a capacity of 8",
       [] {
         hkArray<int> a;
         a.reserveExactly(8);
         a.setSize(5);
         // Index 6 is inside the reserved capacity 8 but past the size 5, so only the size check
         // catches it.
         g_sink = a[6];
       },
       "check failed: i >= 0 && i < m_size, .*hkArray\\.h:[0-9]+"},
      {"element 41 of 1 in place for 128",
       [] {
         hkInplaceArray<int, 128> a;
         a.pushBack(7);
         // Index 41 lies within the 128 in-place slots, but the size is 1.
         g_sink = a[41];
       },
       "check failed: i >= 0 && i < m_size, .*hkArray\\.h:[0-9]+"},
      {"element -1",
       [] {
         hkArray<int> a(3);
         const hkArray<int>& view = a;
         // Reading through a const reference exercises the const operator[] with a negative index.
         g_sink = view[-1];
       },
       "check failed: i >= 0 && i < m_size"},
      {"last of an empty array",
       [] {
         hkArray<int> a;
         a.reserve(4);
         // reserve(4) gives capacity while the size stays 0, so back() fails its m_size > 0 check.
         g_sink = a.back();
       },
       "check failed: m_size > 0"},
      {"removal past the end",
       [] {
         hkArray<int> a(2);
         // The valid indices of a size-2 array are 0 and 1, so removing index 2 must fail.
         a.removeAt(2);
       },
       "check failed: index >= 0 && index < m_size"},
      {"local buffer element at its size",
       [] {
         hkLocalBuffer<int> b(4);
         g_sink = b[4];
       },
       "check failed: i >= 0 && i < m_size, .*hkMemoryRouter\\.h:[0-9]+"},
      {"vector lane 4",
       [] {
         hkVector4 v(1, 2, 3, 4);
         g_sink = int(v(4));
       },
       "check failed: i >= 0 && i < 4"},
      {"temporary blocks freed out of order",
       [] {
         hkMemoryRouter& memory = hkMemoryRouter::getInstance();
         void* first = memory.tempAlloc(16);
         void* second = memory.tempAlloc(16);
         memory.tempFree(first, 16);
         // first is freed before second instead of in reverse order, and the temporary allocator's
         // check on m_liveTempBlocks stops this.
         memory.tempFree(second, 16);
       },
       "check failed: .*m_liveTempBlocks"},
  };
  for (const BrokenPrecondition& c : cases) {
    SCOPED_TRACE(c.name);
    // SCOPED_TRACE attaches the case name to any failure, so a mismatch reports which case it was.
    EXPECT_DEATH(c.run(), c.report);
  }
}

}  // namespace
