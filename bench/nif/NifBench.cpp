// Read and write speed of the NIF layer on the largest sample meshes (MB/s).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "nif/Nif.h"

namespace {

// Indexed by the benchmark argument 0 to 3, as DenseRange gives it; paths are relative to the
// shared folder.
const char* kFiles[] = {
    "nif/samples/le-cms/cf__Frost_BranchTreeCluster.nif",
    "nif/samples/le-other/mum_SkeletonChaurus.nif",
    "nif/samples/le-other/wl__wl_paperlanterngo.nif",
    "nif/samples/le-cms/cf__camp_EnchantingCircle_FURN.nif",
};

std::vector<uint8_t> Load(int which) {
  // The environment variable wins when set and non-empty; otherwise the folder given at build time
  // is used.
  const char* env = std::getenv("TESS_SHARED_DIR");
  const std::string dir = env && *env ? env : TESS_SHARED_DIR;
  std::ifstream in(dir + "/" + kFiles[which], std::ios::binary);
  // A file that cannot be opened yields an empty vector, which the benchmarks below skip with an
  // error.
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void BM_Read(benchmark::State& state) {
  const std::vector<uint8_t> bytes = Load(static_cast<int>(state.range(0)));
  if (bytes.empty()) return state.SkipWithError("sample file missing");
  // The argument was checked by the load above, so it indexes kFiles within range.
  state.SetLabel(kFiles[state.range(0)]);
  for (auto _ : state) benchmark::DoNotOptimize(nif::ReadNifTreeFromMemory(bytes.data(), bytes.size()));
  // Throughput is the input size times the iterations, reported as bytes per second.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_Write(benchmark::State& state) {
  const std::vector<uint8_t> bytes = Load(static_cast<int>(state.range(0)));
  if (bytes.empty()) return state.SkipWithError("sample file missing");
  state.SetLabel(kFiles[state.range(0)]);
  nif::NifInfo info;
  // The tree and its info are read once, outside the loop, so only writing is timed.
  nif::Ref<nif::NiObject> root = nif::ReadNifTreeFromMemory(bytes.data(), bytes.size(), &info);
  for (auto _ : state) benchmark::DoNotOptimize(nif::WriteNifTreeToMemory(root, info));
  // Measured against the size of the file read, not of what the write produces.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK(BM_Read)->DenseRange(0, 3);
BENCHMARK(BM_Write)->DenseRange(0, 3);

}  // namespace
