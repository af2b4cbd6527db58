// Building compressed meshes from a bumpy terrain and from a box full of T-junctions, as the
// conversion does; reports the time per triangle and the peak of heap memory during a build.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "GeneratedMeshes.h"
#include "collide/compressed_mesh/hkpCompressedMeshShapeBuilder.h"

namespace {

// Heap accounting: bytes live now and the most live since the last reset.
std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};

void noteAlloc(std::size_t n) {
  const long long now = g_live += (long long)n;
  long long peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}

// Size header in front of every block, kept at 16-byte alignment.
constexpr std::size_t kHeader = 16;

void* allocate(std::size_t n, std::size_t align) {
  if (align < kHeader) align = kHeader;
  void* raw = std::aligned_alloc(align, ((n + align + kHeader - 1) / align) * align + align);
  if (!raw) throw std::bad_alloc();
  char* p = static_cast<char*>(raw) + align;
  reinterpret_cast<std::size_t*>(p - kHeader)[0] = n;
  reinterpret_cast<std::size_t*>(p - kHeader)[1] = align;
  noteAlloc(n);
  return p;
}

void release(void* p) {
  if (!p) return;
  char* c = static_cast<char*>(p);
  const std::size_t n = reinterpret_cast<std::size_t*>(c - kHeader)[0];
  const std::size_t align = reinterpret_cast<std::size_t*>(c - kHeader)[1];
  g_live -= (long long)n;
  std::free(c - align);
}

}  // namespace

void* operator new(std::size_t n) {
  return allocate(n, 16);
}
void* operator new[](std::size_t n) {
  return allocate(n, 16);
}
void* operator new(std::size_t n, std::align_val_t a) {
  return allocate(n, std::size_t(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
  return allocate(n, std::size_t(a));
}
void operator delete(void* p) noexcept {
  release(p);
}
void operator delete[](void* p) noexcept {
  release(p);
}
void operator delete(void* p, std::size_t) noexcept {
  release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  release(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  release(p);
}

namespace {

void runBuild(benchmark::State& state, const hkGeometry& geometry) {
  long long peak = 0;
  int chunks = 0, big = 0;
  for (auto _ : state) {
    const long long before = g_live.load();
    g_peak = before;
    hkpCompressedMeshShapeBuilder builder;
    hkpCompressedMeshShape* mesh =
        builder.startCompressedMesh(0.001f, hkpCompressedMeshShape::MATERIAL_SINGLE_VALUE_PER_CHUNK, 17);
    const int subpart = builder.openSubpart(mesh);
    builder.addSubpartGeometry(geometry, hkTransform::getIdentity(), mesh);
    builder.closeSubpart(mesh);
    builder.placeSubpartInstance(subpart, hkTransform::getIdentity(), mesh, nullptr);
    chunks = mesh->m_chunks.getSize();
    big = mesh->m_bigTriangles.getSize();
    peak = g_peak.load() - before;
    mesh->removeReference();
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
