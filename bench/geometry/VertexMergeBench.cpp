// Merge of large vertex sets in which about one vertex in eight has a near twin.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "collide/geometry/RadixSort.h"
#include "collide/geometry/VertexMerge.h"

namespace {

// Vertices of a bumpy terrain with unit spacing, in row order: a mesh that grows covers more area.
hkArray<hkVector4> terrain(int count) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> jitter(-0.0004f, 0.0004f);
  const int side = static_cast<int>(std::sqrt(count * 7.0 / 8.0));
  hkArray<hkVector4> v;
  v.reserve(count);
  for (int i = 0; i < count; ++i) {
    if (i >= side * side || rng() % 8 == 0) {
      const hkVector4 twin = v[static_cast<int>(rng() % (i ? i : 1))];
      v.pushBack(hkVector4(twin.x + jitter(rng), twin.y + jitter(rng), twin.z, 1.0f));
    } else {
      const float x = float(i % side), y = float(i / side);
      v.pushBack(hkVector4(x, y, 3.0f * std::sin(x * 0.05f) * std::cos(y * 0.07f), 1.0f));
    }
  }
  return v;
}

// Uniform cloud in a cube of fixed density (1M vertices fill 200 units): the sweep's x slab then
// holds a share of the cloud that grows with its size.
hkArray<hkVector4> cloud(int count) {
  std::mt19937 rng(5);
  const float half = float(100.0 * std::cbrt(count / 1e6));
  std::uniform_real_distribution<float> coord(-half, half), jitter(-0.0004f, 0.0004f);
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

void runMerge(benchmark::State& state, const hkArray<hkVector4>& vertices) {
  hkArray<hkVector4> merged;
  hkArray<int> remap;
  for (auto _ : state) {
    merged.clear();
    computeVertexMergeRemap(vertices, merged, remap, 0.001f);
    benchmark::DoNotOptimize(merged.getData());
  }
  state.counters["vertices/s"] = benchmark::Counter(static_cast<double>(vertices.getSize()),
                                                    benchmark::Counter::kIsIterationInvariantRate);
  state.counters["merged"] = merged.getSize();
}

void BM_MergeTerrain(benchmark::State& state) {
  runMerge(state, terrain(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_MergeTerrain)->Arg(250000)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond);

void BM_MergeCloud(benchmark::State& state) {
  runMerge(state, cloud(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_MergeCloud)->Arg(250000)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond);

// The radix sort of vertex boxes alone.
void BM_SortBoxes(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> coord(-100.0f, 100.0f);
  std::vector<SortableIntBox> boxes(count + 4), work;
  for (int i = 0; i < count; ++i) {
    const hkVector4 p(coord(rng), 0, 0);
    setSortableIntBox(boxes[i], hkAabb(p, p), i);
  }
  for (int i = count; i < count + 4; ++i) boxes[i].minKeys[0] = kSentinelSortKey;
  for (auto _ : state) {
    work = boxes;
    sortIntBoxesByMinX(work.data(), count);
    benchmark::DoNotOptimize(work.data());
  }
  state.counters["boxes/s"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SortBoxes)->Arg(250000)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond);

}  // namespace
