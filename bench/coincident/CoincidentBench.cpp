// Whole conversions of degenerate-in-number inputs: N copies of one triangle (sharing three vertex
// lines, or each with its own three lines at the same positions) and a fan of N triangles around
// one vertex. Reports the time, the conversion's result and the peak resident memory.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchSupport.h"
#include "ConversionFixtures.h"

namespace {

using namespace Vennatrope;
namespace fs = std::filesystem;
using namespace bench_support;

enum class Shape { SharedCopies, SeparateCopies, Fan };

// A triangle 50 NIF units wide, small enough for a chunk.
void writeCopies(FILE* f, int n, bool shared) {
  const int lines = shared ? 1 : n;
  for (int k = 0; k < lines; ++k) std::fputs("v 0 0 0\nv 50 0 0\nv 0 50 0\n", f);
  for (int k = 0; k < n; ++k) {
    const int a = shared ? 1 : 3 * k + 1;
    std::fprintf(f, "f %d %d %d\n", a, a + 1, a + 2);
  }
}

// A flat disk around the first vertex whose rim vertices stay apart after the grid snap.
void writeFan(FILE* f, int n) {
  const double radius = 4.0 * n;  // rim vertices about 25 NIF units apart
  std::fputs("v 0 0 0\n", f);
  for (int k = 0; k <= n; ++k) {
    const double a = 2.0 * M_PI * k / n;
    std::fprintf(f, "v %.3f %.3f 0\n", radius * std::cos(a), radius * std::sin(a));
  }
  for (int k = 0; k < n; ++k) std::fprintf(f, "f 1 %d %d\n", k + 2, k + 3);
}

void BM_Degenerate(benchmark::State& state, Shape shape) {
  const int n = int(state.range(0));
  const fs::path dir = fs::temp_directory_path() / ("tess-coincident-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string obj = (dir / "input.obj").string();
  const std::string templ = (dir / "template.nif").string();
  const std::string pristine = (dir / "pristine.nif").string();
  const std::string mesh = (dir / "mesh.nif").string();
  FILE* f = std::fopen(obj.c_str(), "w");
  if (shape == Shape::Fan)
    writeFan(f, n);
  else
    writeCopies(f, n, shape == Shape::SharedCopies);
  std::fclose(f);
  conv_test::writeNif(templ, conv_test::makeTemplate(conv_test::makeChain()));
  conv_test::writeNif(pristine, conv_test::makeNode({conv_test::boxShape("visible", 100.0f)}));

  long peakKb = 0, baseKb = 0;
  int32_t result = -1;
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(pristine, mesh, fs::copy_options::overwrite_existing);
    resetPeak();
    baseKb = statusKb("VmRSS");
    state.ResumeTiming();

    NifCollisionUtility engine;
    result = engine.addCollision(obj, mesh, templ);

    state.PauseTiming();
    peakKb = std::max(peakKb, statusKb("VmHWM"));
    state.ResumeTiming();
  }
  state.counters["triangles"] = n;
  state.counters["result"] = result;
  state.counters["peak_MB"] = double(peakKb) / 1024.0;
  state.counters["peak_over_start_MB"] = double(peakKb - baseKb) / 1024.0;
  fs::remove_all(dir);
}

// 160k and 320k are the sizes first reported; 1M copies must end in under 10 s on one core.
BENCHMARK_CAPTURE(BM_Degenerate, shared_copies, Shape::SharedCopies)
    ->Arg(160000)
    ->Arg(320000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Degenerate, separate_copies, Shape::SeparateCopies)
    ->Arg(160000)
    ->Arg(320000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Degenerate, fan, Shape::Fan)
    ->Arg(160000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
