// A conversion given a huge sparse file as its source, template or destination: 8 GiB of zeros (no
// NIF at all), or a 2 GiB file that starts with a mesh whose header claims more bytes than the file
// holds (one block size inflated). The time to refuse it, the peak resident memory over the start
// and the bytes read.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchSupport.h"
#include "BytesRead.h"
#include "ConversionFixtures.h"
#include "nif/Nif.h"

namespace {

using namespace Vennatrope;
namespace fs = std::filesystem;
using namespace bench_support;

// A mesh whose last block claims 2.5 GiB, at the start of a sparse file of 2 GiB.
bool writeOverrunningMesh(const std::string& path) {
  const std::vector<uint8_t> good =
      nif::WriteNifTreeToMemory(conv_test::makeNode({conv_test::boxShape("visible", 100.0f)}));
  const nif::NifFile layout = nif::ReadNifFileFromMemory(good.data(), good.size());
  std::vector<uint8_t> bytes = good;
  const uint32_t claimed = 0xA0000000u;
  std::memcpy(&bytes[layout.blockSizeOffset + 4 * (layout.blocks.size() - 1)], &claimed, 4);
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  return ::truncate(path.c_str(), 2LL << 30) == 0;
}

void BM_HugeInput(benchmark::State& state) {
  const int role = int(state.range(0));      // 0 source, 1 template, 2 destination
  const bool overrun = state.range(1) == 1;  // a mesh claiming more than the file holds, or zeros
  const fs::path dir = fs::temp_directory_path() / ("tess-huge-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string huge = (dir / "huge.nif").string();
  const std::string templ = (dir / "template.nif").string();
  const std::string mesh = (dir / "mesh.nif").string();
  std::ofstream{huge};
  if (!(overrun ? writeOverrunningMesh(huge) : ::truncate(huge.c_str(), 8LL << 30) == 0)) {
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
    const long long before = tess_test::bytesReadSoFar();
    state.ResumeTiming();

    NifCollisionUtility engine;
    const int32_t result =
        engine.addCollision(role == 0 ? huge : mesh, role == 2 ? huge : mesh, role == 1 ? huge : templ);

    state.PauseTiming();
    readBytes = tess_test::bytesReadSoFar() - before;
    peakKb = std::max(peakKb, statusKb("VmHWM"));
    if (result == ADD_COLLISION_OK) state.SkipWithError("the huge file was taken");
    state.ResumeTiming();
  }
  state.counters["peak_over_start_MB"] = double(peakKb - baseKb) / 1024.0;
  state.counters["read_KB"] = double(readBytes) / 1024.0;
  fs::remove_all(dir);
}

BENCHMARK(BM_HugeInput)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"role", "overrun"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
