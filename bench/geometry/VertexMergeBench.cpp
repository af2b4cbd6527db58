// Merge of a large vertex cloud in which about one vertex in eight has a near twin.
#include <benchmark/benchmark.h>

#include <random>

#include "collide/geometry/VertexMerge.h"

namespace {

hkArray<hkVector4> cloud(int count) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> coord(-100.0f, 100.0f), jitter(-0.0004f, 0.0004f);
  hkArray<hkVector4> v;
  v.reserve(count);
  for (int i = 0; i < count; ++i) {
    if (i > 0 && rng() % 8 == 0) {
      const hkVector4 twin = v[static_cast<int>(rng() % i)];
      v.pushBack(hkVector4(twin.x + jitter(rng), twin.y + jitter(rng), twin.z, 1.0f));
    } else {
      v.pushBack(hkVector4(coord(rng), coord(rng), coord(rng), 1.0f));
    }
  }
  return v;
}

void BM_MergeCloseVertices(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const hkArray<hkVector4> vertices = cloud(count);
  hkArray<hkVector4> merged;
  hkArray<int> remap;
  for (auto _ : state) {
    merged.clear();
    computeVertexMergeRemap(vertices, merged, remap, 0.001f);
    benchmark::DoNotOptimize(merged.getData());
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["vertices/s"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MergeCloseVertices)->Arg(250000)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond);

}  // namespace
