// MOPP code over a bumpy grid of 10k, 100k and 1M triangles with the settings of the system:
// time per triangle, peak memory of one build, code size and the tightness of box queries.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "MoppTestMeshes.h"
#include "collide/mopp/buildMoppCode.h"
#include "collide/mopp/hkpMoppCode.h"

namespace {

MoppBuildSettings systemSettings() {
  MoppBuildSettings settings;
  settings.m_chunkSubdivision = true;
  return settings;
}

// Resident memory field of /proc/self/status in KiB ("VmRSS", "VmHWM"), or -1.
long statusKiB(const char* field) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long value = -1;
  const size_t len = std::strlen(field);
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, field, len) == 0 && line[len] == ':') value = std::atol(line + len + 1);
  }
  std::fclose(f);
  return value;
}

// Peak growth of resident memory (MiB) during one build, measured in a child process that
// first returns its free heap to the system and resets its high-water mark.
double buildPeakMegabytes(const hkpSimpleMeshShape* mesh) {
  int fds[2];
  if (pipe(fds) != 0) return -1.0;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    malloc_trim(0);
    double result = -1.0;
    if (std::FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
      std::fputs("5", clear);
      std::fclose(clear);
      const long before = statusKiB("VmRSS");
      const MoppBuildResult built = buildMoppCode(mesh, systemSettings());
      const long peak = statusKiB("VmHWM");
      if (before >= 0 && peak >= 0) result = double(peak - before) / 1024.0;
    }
    if (write(fds[1], &result, sizeof result) != ssize_t(sizeof result)) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  double result = -1.0;
  if (pid < 0 || read(fds[0], &result, sizeof result) != ssize_t(sizeof result)) result = -1.0;
  close(fds[0]);
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  return result;
}

void BM_MoppCodeOfBumpyGrid(benchmark::State& state) {
  const int triangles = int(state.range(0));
  const int n = int(std::lround(std::sqrt(triangles / 2.0)));
  const KitRef<hkpSimpleMeshShape> mesh = mopp_test::makeGrid(n, 0.5f);
  const int count = mesh->m_triangles.getSize();

  int codeSize = 0;
  for (auto _ : state) {
    const KitRef<hkpMoppCode> code = buildMoppCode(mesh.get(), systemSettings()).code;
    codeSize = code ? code->getCodeSize() : 0;
    benchmark::DoNotOptimize(code.get());
  }

  const KitRef<hkpMoppCode> code = buildMoppCode(mesh.get(), systemSettings()).code;
  const mopp_test::ConservativenessResult r =
      mopp_test::checkConservative(*mesh, code.get(), mopp_test::makeQueryBoxes(*mesh, 60, 1));

  state.counters["triangles"] = count;
  state.counters["code_bytes"] = codeSize;
  state.counters["ns_per_triangle"] =
      benchmark::Counter(double(count) * double(state.iterations()) * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["build_peak_MiB"] = buildPeakMegabytes(mesh.get());
  state.counters["tightness"] = r.tightness();
  state.counters["missing"] = double(r.missing);
}

BENCHMARK(BM_MoppCodeOfBumpyGrid)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
