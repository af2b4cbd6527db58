// A conversion given an 8 GiB file that is no NIF (a sparse file of zeros) as its source, template or
// destination: the time to refuse it, the peak resident memory over the start and the bytes read.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "BenchSupport.h"
#include "ConversionFixtures.h"

namespace {

using namespace Vennatrope;
namespace fs = std::filesystem;
using namespace bench_support;

// Bytes this process has read so far.
long long bytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

void BM_HugeInput(benchmark::State& state) {
  const int role = int(state.range(0));  // 0 source, 1 template, 2 destination
  const fs::path dir = fs::temp_directory_path() / ("tess-huge-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string huge = (dir / "huge.nif").string();
  const std::string templ = (dir / "template.nif").string();
  const std::string mesh = (dir / "mesh.nif").string();
  std::ofstream{huge};
  if (::truncate(huge.c_str(), 8LL << 30) != 0) {
    state.SkipWithError("no sparse files in the temporary folder");
    fs::remove_all(dir);
    return;
  }
  conv_test::writeNif(templ, conv_test::makeTemplate(conv_test::makeChain()));
  conv_test::writeNif(mesh, conv_test::makeNode({conv_test::boxShape("visible", 100.0f)}));

  long peakKb = 0, baseKb = 0;
  long long readBytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    resetPeak();
    baseKb = statusKb("VmRSS");
    const long long before = bytesRead();
    state.ResumeTiming();

    NifCollisionUtility engine;
    const int32_t result =
        engine.addCollision(role == 0 ? huge : mesh, role == 2 ? huge : mesh, role == 1 ? huge : templ);

    state.PauseTiming();
    readBytes = bytesRead() - before;
    peakKb = std::max(peakKb, statusKb("VmHWM"));
    if (result == ADD_COLLISION_OK) state.SkipWithError("the huge file was taken");
    state.ResumeTiming();
  }
  state.counters["peak_over_start_MB"] = double(peakKb - baseKb) / 1024.0;
  state.counters["read_KB"] = double(readBytes) / 1024.0;
  fs::remove_all(dir);
}

BENCHMARK(BM_HugeInput)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
