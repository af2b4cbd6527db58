// Stacks of near-copies: one triangle with edges of 100 NIF units, copied n times, every vertex of
// every copy moved by up to a jitter on each axis (1e-4: all copies within the weld tolerance of
// each other; 0.1: every vertex lies on edges and faces of many other copies). Whole conversions
// with their time and peak resident memory, beside a terrain of about 100k triangles in the same
// run; and the stages that such stacks load: the compressed mesh build (with its T-junction
// search), the T-junction search alone and the welding.
//
// Growth goals: each 100k stack at most 10 times the 100k terrain, 10k -> 100k at most 15 times,
// the peak of 10k copies moved by 0.1 under 500 MB.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "BenchSupport.h"
#include "ConversionFixtures.h"
#include "collide/compressed_mesh/TJunctionFinder.h"
#include "collide/compressed_mesh/hkpCompressedMeshShapeBuilder.h"
#include "collide/mopp/buildMoppCode.h"
#include "collide/mopp/hkpMoppBvTreeShape.h"
#include "collide/mopp/hkpMoppCode.h"
#include "collide/welding/hkpMeshWeldingUtility.h"
#include "kit/KitRef.h"
#include "kit/hkLargeBlocks.h"

namespace {

using namespace Vennatrope;
namespace fs = std::filesystem;
using namespace bench_support;

// Jitters of the stacks, by the benchmarks' second argument.
constexpr double kJitters[] = {1e-4, 0.1};

// n copies of the triangle (0,0,0) (100,0,0) (50,86.6,0), each with its own three vertices moved
// by up to `jitter` on every axis.
void writeCrowd(const std::string& path, int n, double jitter) {
  FILE* f = std::fopen(path.c_str(), "w");
  std::mt19937 rng(33);
  std::uniform_real_distribution<double> move(-jitter, jitter);
  const double corners[3][3] = {{0.0, 0.0, 0.0}, {100.0, 0.0, 0.0}, {50.0, 86.6025403784, 0.0}};
  for (int k = 0; k < n; ++k)
    for (const auto& c : corners) {
      const double x = c[0] + move(rng), y = c[1] + move(rng), z = c[2] + move(rng);
      std::fprintf(f, "v %.9g %.9g %.9g\n", x, y, z);
    }
  for (int k = 0; k < n; ++k) std::fprintf(f, "f %d %d %d\n", 3 * k + 1, 3 * k + 2, 3 * k + 3);
  std::fclose(f);
}

// One input (a stack or the terrain) with its template, made once and kept while it runs.
struct Input {
  fs::path dir;
  std::string obj, templ, pristine, mesh;
  int triangles = 0;

  Input(const std::string& name, int n, double jitter) {
    dir = fs::temp_directory_path() / ("tess-crowd-bench-" + std::to_string(::getpid()) + "-" + name);
    fs::create_directories(dir);
    obj = (dir / "input.obj").string();
    templ = (dir / "template.nif").string();
    pristine = (dir / "pristine.nif").string();
    mesh = (dir / "mesh.nif").string();
    if (jitter > 0.0) {
      writeCrowd(obj, n, jitter);
      triangles = n;
    } else {
      writeTerrain(obj, n);
      triangles = 2 * n * n;
    }
    conv_test::writeNif(templ, conv_test::makeTemplate(conv_test::makeChain()));
    conv_test::writeNif(pristine, conv_test::makeNode({conv_test::boxShape("visible", 100.0f)}));
  }
  ~Input() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

void runWhole(benchmark::State& state, const Input& input) {
  long peakKb = 0, overKb = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(input.pristine, input.mesh, fs::copy_options::overwrite_existing);
    resetPeak();
    const long startKb = statusKb("VmRSS");
    state.ResumeTiming();

    NifCollisionUtility engine;
    const int32_t result = engine.addCollision(input.obj, input.mesh, input.templ);

    state.PauseTiming();
    const long hwm = statusKb("VmHWM");
    peakKb = std::max(peakKb, hwm);
    overKb = std::max(overKb, hwm - startKb);
    if (result != ADD_COLLISION_OK) state.SkipWithError("conversion failed");
    state.ResumeTiming();
  }
  state.counters["triangles"] = input.triangles;
  state.counters["peak_MB"] = double(peakKb) / 1024.0;
  state.counters["peak_over_start_MB"] = double(overKb) / 1024.0;
}

void BM_CrowdWhole(benchmark::State& state) {
  const Input input("whole", int(state.range(0)), kJitters[state.range(1)]);
  runWhole(state, input);
}

// 224^2 * 2 = 100352 triangles: the yardstick of the goals.
void BM_TerrainWhole(benchmark::State& state) {
  const Input input("terrain", 224, 0.0);
  runWhole(state, input);
}

enum Stage { MESH, TJUNCTIONS, WELDING };

KitRef<hkpCompressedMeshShape> buildMesh(const GeometryList& geometries) {
  hkpCompressedMeshShapeBuilder builder;
  KitRef<hkpCompressedMeshShape> mesh = builder.startCompressedMesh(
      CollisionDataBuilder::ERROR, hkpCompressedMeshShape::MATERIAL_SINGLE_VALUE_PER_CHUNK,
      CollisionDataBuilder::BITS_PER_INDEX);
  for (const hkGeometry& geometry : geometries) {
    const int subpart = builder.openSubpart(mesh.get());
    builder.addSubpartGeometry(geometry, hkTransform::getIdentity(), mesh.get());
    builder.closeSubpart(mesh.get());
    builder.placeSubpartInstance(subpart, hkTransform::getIdentity(), mesh.get(), nullptr);
  }
  return mesh;
}

void runStage(benchmark::State& state, Stage stage) {
  const Input input("stage", int(state.range(0)), kJitters[state.range(1)]);
  GeometryList geometries;
  NifCollisionUtility reader;
  reader.getGeometryFromObjFile(input.obj, geometries);
  // The welding stage welds the mesh the conversion would weld, with its final MOPP tree.
  KitRef<hkpCompressedMeshShape> mesh;
  KitRef<hkpMoppCode> code;
  KitRef<hkpMoppBvTreeShape> tree;
  if (stage == WELDING) {
    mesh = buildMesh(geometries);
    MoppBuildSettings settings;
    settings.m_chunkSubdivision = true;
    code = buildMoppCode(mesh.get(), settings, nullptr).code;
    tree = KitRef<hkpMoppBvTreeShape>(new hkpMoppBvTreeShape(mesh.get(), code.get()));
  }
  hkLargeBlocks::releaseSpare();

  long overKb = 0;
  for (auto _ : state) {
    state.PauseTiming();
    resetPeak();
    const long startKb = statusKb("VmRSS");
    state.ResumeTiming();

    switch (stage) {
      case MESH:
        buildMesh(geometries);
        break;
      case TJUNCTIONS: {
        hkArray<TJunctionRecord> records;
        hkArray<hkVector4> coincident;
        for (const hkGeometry& g : geometries) findTJunctions(g, records, coincident, 1e-4f, 1e-3f);
        break;
      }
      case WELDING:
        hkpMeshWeldingUtility::weldMeshEdges(*mesh, *tree, hkpWeldingUtility::WELDING_TYPE_TWO_SIDED, true,
                                             false);
        break;
    }

    state.PauseTiming();
    const long hwm = statusKb("VmHWM");
    hkLargeBlocks::releaseSpare();
    overKb = std::max(overKb, hwm - startKb);
    state.ResumeTiming();
  }
  state.counters["triangles"] = input.triangles;
  state.counters["peak_over_start_MB"] = double(overKb) / 1024.0;
}

void BM_CrowdCompressedMesh(benchmark::State& state) {
  runStage(state, MESH);
}
void BM_CrowdTJunctionSearch(benchmark::State& state) {
  runStage(state, TJUNCTIONS);
}
void BM_CrowdWelding(benchmark::State& state) {
  runStage(state, WELDING);
}

// Copies, then the jitter (0: 1e-4, 1: 0.1).
void crowds(benchmark::internal::Benchmark* b) {
  for (const int jitter : {0, 1})
    for (const int copies : {10000, 30000, 100000}) b->Args({copies, jitter});
  b->ArgNames({"copies", "jitter"})->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
}

BENCHMARK(BM_TerrainWhole)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_CrowdWhole)->Apply(crowds);
BENCHMARK(BM_CrowdCompressedMesh)->Apply(crowds);
BENCHMARK(BM_CrowdTJunctionSearch)->Apply(crowds);
BENCHMARK(BM_CrowdWelding)->Apply(crowds);

}  // namespace
