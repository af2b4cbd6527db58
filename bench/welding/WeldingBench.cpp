// Welding of bumpy grids after the conversion's build (compressed mesh, MOPP code, tree shape),
// and the welding's share of the whole build.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>
#include <random>

#include "ConversionBuild.h"
#include "collide/mopp/buildMoppCode.h"
#include "collide/mopp/hkpMoppBvTreeShape.h"
#include "collide/mopp/hkpMoppCode.h"
#include "collide/welding/hkpMeshWeldingUtility.h"
#include "kit/hkGeometry.h"

namespace {

// About `triangles` triangles on a square grid of unit cells with smooth bumps and noise.
hkGeometry bumpyGrid(int triangles) {
  const int n = int(std::lround(std::sqrt(triangles / 2.0)));
  hkGeometry g;
  std::mt19937 random(5);
  std::uniform_real_distribution<double> noise(-0.1, 0.1);
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i)
      g.m_vertices.pushBack(hkVector4(
          float(i), float(j), float(1.5 * std::sin(i * 0.21) * std::cos(j * 0.17) + noise(random)), 0));
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int a = j * (n + 1) + i, b = a + 1, c = a + n + 2, d = a + n + 1;
      g.m_triangles.expandOne().set(a, b, c);
      g.m_triangles.expandOne().set(a, c, d);
    }
  return g;
}

struct Built {
  KitRef<hkpCompressedMeshShape> mesh;
  KitRef<hkpMoppCode> code;
  KitRef<hkpMoppBvTreeShape> tree;
  double buildSeconds = 0, moppSeconds = 0;
};

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The conversion's sequence up to the welding.
Built build(const hkGeometry& geometry) {
  Built b;
  auto start = std::chrono::steady_clock::now();
  b.mesh = tess_test::buildCompressedMesh(geometry);
  b.buildSeconds = since(start);
  start = std::chrono::steady_clock::now();
  MoppBuildSettings settings;
  settings.m_chunkSubdivision = true;
  b.code = buildMoppCode(b.mesh.get(), settings).code;
  if (b.code) b.tree = KitRef<hkpMoppBvTreeShape>(new hkpMoppBvTreeShape(b.mesh.get(), b.code.get()));
  b.moppSeconds = since(start);
  return b;
}

// Time of the welding pass alone, on a mesh built once.
void BM_Weld(benchmark::State& state) {
  const hkGeometry geometry = bumpyGrid(int(state.range(0)));
  Built b = build(geometry);
  if (!b.code) {
    state.SkipWithError("no MOPP code");
    return;
  }
  for (auto _ : state)
    hkpMeshWeldingUtility::weldMeshEdges(*b.mesh, *b.tree, hkpWeldingUtility::WELDING_TYPE_TWO_SIDED, true,
                                         false);
  state.counters["triangles"] = double(b.mesh->getNumChildShapes());
}

// The whole build with the welding, and the welding's share of it.
void BM_Conversion(benchmark::State& state) {
  const hkGeometry geometry = bumpyGrid(int(state.range(0)));
  double buildTime = 0, moppTime = 0, weldTime = 0;
  for (auto _ : state) {
    Built b = build(geometry);
    auto start = std::chrono::steady_clock::now();
    if (b.code)
      hkpMeshWeldingUtility::weldMeshEdges(*b.mesh, *b.tree, hkpWeldingUtility::WELDING_TYPE_TWO_SIDED, true,
                                           false);
    weldTime += since(start);
    buildTime += b.buildSeconds;
    moppTime += b.moppSeconds;
  }
  const double total = buildTime + moppTime + weldTime;
  state.counters["build_s"] = buildTime / double(state.iterations());
  state.counters["mopp_s"] = moppTime / double(state.iterations());
  state.counters["weld_s"] = weldTime / double(state.iterations());
  state.counters["weld_share"] = total > 0 ? weldTime / total : 0;
}

}  // namespace

BENCHMARK(BM_Weld)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Conversion)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
