#!/usr/bin/env bash
# Builds the tests of the parallel code with ThreadSanitizer (clang) and the precondition checks
# into its own folder and runs them, the binaries side by side; any report or failed check fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
root="$(pwd)"
build="${TSAN_BUILD_DIR:-build-tsan}"

bash scripts/setup.sh

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESS_TSAN=ON -DTESS_CHECKS=ON -DTESS_WITH_UI=OFF -DTESS_BENCH=OFF >/dev/null
tests=(
  tests/kit/kit_parallel_tests
  tests/collide/mopp/mopp_splitter_test
  tests/collide/mopp/mopp_build_test
  tests/collide/welding/welding_math_test
  tests/collide/welding/weld_mesh_edges_test
  tests/collide/welding/weld_generated_mesh_test
  tests/collide/welding/weld_two_sided_test
  tests/collide/compressed_mesh/compressed_mesh_builder_tests
  tests/engine/engine_digest_tests
)
targets=()
for t in "${tests[@]}"; do targets+=("$(basename "$t")"); done
cmake --build "$build" --target "${targets[@]}" -- -j"$(nproc)"

export TSAN_OPTIONS="halt_on_error=1 abort_on_error=1 suppressions=$root/cmake/tsan-suppressions.txt"
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT
pids=()
for i in "${!tests[@]}"; do
  "$build/${tests[$i]}" --gtest_brief=1 >"$logs/$i.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!tests[@]}"; do
  status=0
  wait "${pids[$i]}" || status=$?
  echo "== ${tests[$i]}: exit $status"
  if [ "$status" -ne 0 ]; then
    cat "$logs/$i.log"
    failed=1
  fi
done
exit "$failed"
