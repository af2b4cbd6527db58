// A whole conversion (read the OBJ, build, MOPP, weld, fill, write) of a bumpy terrain; reports
// the time and the peak resident memory of the process during the conversion.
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

// The argument is the terrain's side n, giving 2 * n * n triangles; the OBJ and both NIF files are
// written once, before timing starts, into a folder named after the process id.
void BM_Conversion(benchmark::State& state) {
  const int n = int(state.range(0));
  const fs::path dir = fs::temp_directory_path() / ("tess-convert-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string obj = (dir / "terrain.obj").string();
  const std::string templ = (dir / "template.nif").string();
  const std::string pristine = (dir / "pristine.nif").string();
  const std::string mesh = (dir / "mesh.nif").string();
  writeTerrain(obj, n);
  conv_test::writeNif(templ, conv_test::makeTemplate(conv_test::makeChain()));
  conv_test::writeNif(pristine, conv_test::makeNode({conv_test::boxShape("visible", 100.0f)}));

  long peakKb = 0, baseKb = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The conversion writes into its second argument, so each iteration restores the box-only file
    // first and every run converts the same starting mesh.
    fs::copy_file(pristine, mesh, fs::copy_options::overwrite_existing);
    resetPeak();
    // The resident size is read after the peak reset, so VmHWM minus this value is what one
    // conversion added.
    baseKb = statusKb("VmRSS");
    state.ResumeTiming();

    NifCollisionUtility engine;
    const int32_t result = engine.addCollision(obj, mesh, templ);

    state.PauseTiming();
    // The largest peak over all iterations is kept, while baseKb stays from the last one.
    peakKb = std::max(peakKb, statusKb("VmHWM"));
    if (result != ADD_COLLISION_OK) state.SkipWithError("conversion failed");
    state.ResumeTiming();
  }
  state.counters["triangles"] = 2.0 * n * n;
  state.counters["peak_MB"] = double(peakKb) / 1024.0;
  state.counters["peak_over_start_MB"] = double(peakKb - baseKb) / 1024.0;
  // The size of the file the last conversion wrote.
  state.counters["written_KB"] = double(fs::file_size(mesh)) / 1024.0;
  fs::remove_all(dir);
}

// 224^2 * 2 = 100352 and 708^2 * 2 = 1002528 triangles.
BENCHMARK(BM_Conversion)->Arg(224)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Conversion)->Arg(708)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
