// Whole conversions of degenerate-in-number inputs: N copies of one triangle (sharing three vertex
// lines, or each with its own three lines at the same positions), a fan of N triangles around one
// vertex, and a soup of N triangles over sqrt(N) shared vertices in a cube, each overlapping a
// large share of the others. Reports the time, the conversion's result and the peak resident
// memory.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "BenchSupport.h"
#include "ConversionFixtures.h"

namespace {

using namespace Vennatrope;
namespace fs = std::filesystem;
using namespace bench_support;

enum class Shape { SharedCopies, SeparateCopies, Fan, Soup };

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

// n triangles with random corners among sqrt(n) shared vertices spread over a cube `side` NIF
// units wide: every triangle overlaps a large share of the others.
void writeSoup(FILE* f, int n, int side) {
  const int vertices = int(std::lround(std::sqrt(double(n))));
  std::mt19937 rng(25);
  std::uniform_real_distribution<double> coordinate(0.0, double(side));
  for (int k = 0; k < vertices; ++k)
    std::fprintf(f, "v %.3f %.3f %.3f\n", coordinate(rng), coordinate(rng), coordinate(rng));
  for (int k = 0; k < n; ++k) {
    int a = int(rng() % vertices) + 1, b = int(rng() % vertices) + 1, c = int(rng() % vertices) + 1;
    while (b == a) b = int(rng() % vertices) + 1;
    while (c == a || c == b) c = int(rng() % vertices) + 1;
    std::fprintf(f, "f %d %d %d\n", a, b, c);
  }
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
  else if (shape == Shape::Soup)
    writeSoup(f, n, int(state.range(1)));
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

// 160k and 320k are the sizes first reported; 1M copies must end in under 10 s on one core. 100k
// copies with their own vertices must end in under 10 s on all cores, at most 15 times the time of
// 10k.
BENCHMARK_CAPTURE(BM_Degenerate, shared_copies, Shape::SharedCopies)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(160000)
    ->Arg(320000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Degenerate, separate_copies, Shape::SeparateCopies)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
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
// 100k triangles over 316 vertices must end in under 60 s on all cores; cubes of 10, 100 and 1000
// NIF units.
BENCHMARK_CAPTURE(BM_Degenerate, soup, Shape::Soup)
    ->Args({10000, 100})
    ->Args({30000, 100})
    ->Args({100000, 100})
    ->Args({30000, 10})
    ->Args({100000, 10})
    ->Args({100000, 1000})
    ->ArgNames({"triangles", "side"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
