#!/usr/bin/env bash
# Fuzzes the NIF reader for about two minutes with AddressSanitizer and the precondition checks;
# any crash or failed check fails.
# Seeds: the shared sample meshes when present, and the kept regression fixtures.
set -euo pipefail
cd "$(dirname "$0")/../.."
root="$(pwd)"
build="${FUZZ_BUILD_DIR:-build-fuzz}"
seconds="${NIF_FUZZ_SECONDS:-120}"

bash scripts/setup.sh

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESS_FUZZ=ON -DTESS_CHECKS=ON -DTESS_BENCH=OFF -DTESS_WITH_UI=OFF >/dev/null
cmake --build "$build" --target nif_fuzz -- -j"$(nproc)"

corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
if [ -d "$root/../shared/nif/samples" ]; then
  find "$root/../shared/nif/samples" -name '*.nif' -exec cp {} "$corpus/" \;
fi
cp "$root"/tests/nif/fixtures/*.nif "$corpus/" 2>/dev/null || true
if [ -z "$(ls -A "$corpus")" ]; then
  echo "no seeds found" >&2
  exit 1
fi
mkdir -p "$build/fuzz-findings"
echo "fuzzing the NIF reader for ${seconds}s with $(ls "$corpus" | wc -l) seeds"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" "$build/tools/nif_fuzz/nif_fuzz" \
  -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=262144 \
  -print_final_stats=1 -artifact_prefix="$build/fuzz-findings/" "$corpus"
