// Every benchmark starts the kit's memory as the program does, so that its figures are those of
// the program's conversions.
#include <benchmark/benchmark.h>

#include "kit/hkBaseSystem.h"

int main(int argc, char** argv) {
  hkMemoryInitUtil::initDefault(MemoryStartupSettings());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
