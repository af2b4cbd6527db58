// The precondition check of the whole project.
#pragma once

// HK_CHECK(condition) stops the process when the condition is false: it prints the condition,
// file and line to stderr and aborts. Checks are on in builds with TESS_CHECKS (the test builds,
// the sanitizer builds and Debug builds); elsewhere the condition is not even evaluated, so a check
// costs the program users run and the benchmarks nothing.
#ifdef TESS_CHECKS

#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void hkCheckFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "check failed: %s, %s:%d\n", condition, file, line);
  std::fflush(stderr);
  std::abort();
}

#define HK_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : hkCheckFailed(#condition, __FILE__, __LINE__))
#define HK_CHECKS_ON 1

#else

// sizeof keeps names used only by a check from counting as unused, without evaluating anything.
#define HK_CHECK(condition) static_cast<void>(sizeof(!(condition)))
#define HK_CHECKS_ON 0

#endif
