// Building compressed meshes from a bumpy terrain and from a box full of T-junctions, as the
// conversion does; reports the time per triangle and the peak of heap memory during a build.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>

#include "ConversionBuild.h"
#include "GeneratedMeshes.h"

// Heap accounting at the C allocator, which every allocation of the build reaches (operator new,
// the kit's arrays and its temporary blocks): bytes live now and the most live since a reset.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {

std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};

void* noteAlloc(void* p) {
  if (!p) return p;
  const long long now = g_live += (long long)malloc_usable_size(p);
  long long peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
  return p;
}

void noteFree(void* p) {
  if (p) g_live -= (long long)malloc_usable_size(p);
}

}  // namespace

extern "C" {
void* malloc(std::size_t n) {
  return noteAlloc(__libc_malloc(n));
}
void* calloc(std::size_t n, std::size_t size) {
  return noteAlloc(__libc_calloc(n, size));
}
void* realloc(void* p, std::size_t n) {
  noteFree(p);
  return noteAlloc(__libc_realloc(p, n));
}
void* aligned_alloc(std::size_t align, std::size_t n) {
  return noteAlloc(__libc_memalign(align, n));
}
void* memalign(std::size_t align, std::size_t n) {
  return noteAlloc(__libc_memalign(align, n));
}
int posix_memalign(void** out, std::size_t align, std::size_t n) {
  void* p = noteAlloc(__libc_memalign(align, n));
  if (!p) return 12;  // ENOMEM
  *out = p;
  return 0;
}
void free(void* p) {
  noteFree(p);
  __libc_free(p);
}
}

namespace {

void runBuild(benchmark::State& state, const hkGeometry& geometry) {
  long long peak = 0;
  int chunks = 0, big = 0;
  for (auto _ : state) {
    const long long before = g_live.load();
    g_peak = before;
    const KitRef<hkpCompressedMeshShape> mesh = tess_test::buildCompressedMesh(geometry);
    chunks = mesh->m_chunks.getSize();
    big = mesh->m_bigTriangles.getSize();
    peak = g_peak.load() - before;
  }
  const double n = geometry.m_triangles.getSize();
  state.counters["triangles"] = n;
  state.counters["chunks"] = chunks;
  state.counters["big"] = big;
  state.counters["peak_MB"] = double(peak) / (1024.0 * 1024.0);
  state.counters["ns_per_triangle"] = benchmark::Counter(
      n * double(state.iterations()) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BuildBumpyGrid(benchmark::State& state) {
  const int cells = int(state.range(0)) / 2;  // two triangles per cell
  int nx = 1;
  while (nx * nx * 2 < cells) ++nx;  // a 2:1 grid
  hkGeometry g;
  generated_meshes::bumpyGrid(g, 2 * nx, (cells + 2 * nx - 1) / (2 * nx), 0.5f);
  runBuild(state, g);
}

void BM_BuildTJunctionBox(benchmark::State& state) {
  int n = 1;
  while (56 * n * n < state.range(0)) ++n;
  hkGeometry g;
  generated_meshes::tJunctionBox(g, n, 1.5 * n);
  runBuild(state, g);
}

BENCHMARK(BM_BuildBumpyGrid)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTJunctionBox)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
