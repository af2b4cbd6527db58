#!/usr/bin/env bash
# The byte check of the large generated conversions: 100k triangles on one thread and on all,
# 1M on all (CONVERSION_DIGESTS_FULL=1 adds 1M on one thread). Any file that differs from its
# pinned digest fails. It runs in the build of the program users run, without the precondition
# checks, and builds the benchmarks there too, so that they keep building.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${BUILD_DIR:-build}"

bash scripts/setup.sh
cmake -S . -B "$build" -G Ninja -DTESS_BENCH=ON -DTESS_CHECKS=OFF >/dev/null
targets=()
for dir in bench/*/; do
  if [ -f "$dir/CMakeLists.txt" ]; then targets+=("${dir%/}/all"); fi
done
cmake --build "$build" --target "${targets[@]}" -- -j"$(nproc)"
single=100000
[ "${CONVERSION_DIGESTS_FULL:-0}" = 1 ] && single=1000000
"$build/bench/convert/conversion_digest_check" --single-thread-largest "$single"
