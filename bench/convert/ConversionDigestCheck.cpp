// The byte check of the large generated conversions (100k and 1M triangles), too slow for the test
// suite: each is converted on one thread and on all of them and its written file compared with the
// pinned digest. Exit status 1 on any difference.
//
//   conversion_digest_check [--largest N] [--single-thread-largest N] [--kind NAME] [--print]
//
// --largest skips meshes above N triangles; --single-thread-largest runs only meshes up to N on one
// thread as well (default: all); --kind keeps one kind (grid, soup, box); --print lists the digests
// of every size without comparing.
#include <tbb/global_control.h>
#include <tbb/info.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ConversionDigests.h"
#include "TempDir.h"
#include "kit/hkBaseSystem.h"

using namespace digest_test;

int main(int argc, char** argv) {
  long largest = 1000000, singleLargest = 1000000;
  bool print = false;
  std::string kind;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--largest") == 0 && i + 1 < argc) {
      largest = std::atol(argv[++i]);
    } else if (std::strcmp(argv[i], "--single-thread-largest") == 0 && i + 1 < argc) {
      singleLargest = std::atol(argv[++i]);
    } else if (std::strcmp(argv[i], "--kind") == 0 && i + 1 < argc) {
      kind = argv[++i];
    } else if (std::strcmp(argv[i], "--print") == 0) {
      print = true;
    } else {
      std::fprintf(stderr, "usage: %s [--largest N] [--single-thread-largest N] [--kind NAME] [--print]\n",
                   argv[0]);
      return 2;
    }
  }
  hkMemoryInitUtil::initDefault(MemoryStartupSettings());  // as the program starts
  const int all = tbb::info::default_concurrency();
  int failures = 0;
  for (const PinnedMesh& pinned : pinnedMeshes()) {
    if ((!print && pinned.triangles < 100000) || pinned.triangles > largest) continue;
    if (!kind.empty() && std::string(kindName(pinned.kind)).compare(0, kind.size(), kind) != 0) continue;
    for (const int threads : {all, 1}) {
      if (threads == 1 && pinned.triangles > singleLargest) continue;
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism, size_t(threads));
      tess_test::TempDir folder("digest-check");
      const auto start = std::chrono::steady_clock::now();
      const uint64_t digest = convertGenerated(pinned.kind, pinned.triangles, folder.path().string());
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const bool same = digest == pinned.digest;
      if (!print && !same) ++failures;
      std::printf("%-20s %8d triangles, %d thread(s): 0x%016" PRIx64 " %s (%.1f s)\n", kindName(pinned.kind),
                  pinned.triangles, threads, digest,
                  print  ? ""
                  : same ? "same"
                         : "DIFFERENT",
                  seconds);
      std::fflush(stdout);
    }
  }
  return failures == 0 ? 0 : 1;
}
