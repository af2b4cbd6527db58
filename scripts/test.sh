#!/usr/bin/env bash
# Installs what is missing, builds and runs every test, with the precondition checks on
# (TESS_CHECKS). The tests build into build-tests/, apart from the program users run and the
# benchmarks (build/, scripts/run.sh), which are built without the checks.
# SANITIZE=1 builds into build-asan with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
if [ "${SANITIZE:-0}" = 1 ]; then
  export BUILD_DIR="${BUILD_DIR:-build-asan}"
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  # -O1 with line tables only: reports keep their function names and lines, and the build takes
  # well under half the time of -O2 with full debug information.
  bash scripts/build.sh -DTESS_SANITIZE=ON -DTESS_CHECKS=ON -DTESS_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
else
  export BUILD_DIR="${BUILD_DIR:-build-tests}"
  bash scripts/build.sh -DTESS_SANITIZE=OFF -DTESS_CHECKS=ON -DTESS_BENCH=OFF
fi
cd "$BUILD_DIR"
ctest --output-on-failure -j"$(nproc)" --timeout 900
