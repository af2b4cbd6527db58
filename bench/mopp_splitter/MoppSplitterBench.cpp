// Splitting random small boxes with the settings of the build; reports the time per primitive.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

#include "MoppSplitterHarness.h"

namespace {

// Boxes 0.05 to 1 wide, spread at a constant density so that only the count changes.
std::vector<mopp_test::Box> randomBoxes(int n) {
  // A fixed seed gives every run and every count the same sequence of boxes.
  std::mt19937 rng(12345);
  // A cube of side 2 * cbrt(n) has volume 8n, one box per 8 cubic units at any count: n = 1000000
  // gives side 200.
  const float side = 2.0f * std::cbrt(float(n));
  std::uniform_real_distribution<float> position(0.0f, side);
  std::uniform_real_distribution<float> size(0.05f, 1.0f);
  std::vector<mopp_test::Box> boxes(static_cast<std::size_t>(n));
  for (mopp_test::Box& b : boxes) {
    for (int axis = 0; axis < 3; ++axis) {
      b.min[axis] = position(rng);
      // A box can reach up to 1 past the cube's side, since only its min is drawn inside it.
      b.max[axis] = b.min[axis] + size(rng);
    }
  }
  return boxes;
}

void BM_SplitRandomBoxes(benchmark::State& state) {
  const int n = int(state.range(0));
  const std::vector<mopp_test::Box> boxes = randomBoxes(n);
  int nodes = 0;
  for (auto _ : state) {
    // Building the run and filling its primitives stay out of the timing: only run() is measured.
    state.PauseTiming();
    auto run = std::make_unique<mopp_test::SplitterRun>(boxes);
    run->m_mediator.fillPrimitives(run->m_records.data());
    state.ResumeTiming();
    benchmark::DoNotOptimize(run->run());
    state.PauseTiming();
    // Taken from the last iteration only, before the run is destroyed.
    nodes = 2 * run->m_poolSize - run->m_splitter.freeNodeCount();
    run.reset();
    state.ResumeTiming();
  }
  state.counters["nodes"] = nodes;
  // kIsRate divides n * iterations * 1e-9 by the time, and kInvert turns that over: seconds / (n *
  // iterations * 1e-9) is nanoseconds per primitive.
  state.counters["ns_per_primitive"] =
      benchmark::Counter(double(n) * double(state.iterations()) * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_SplitRandomBoxes)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
