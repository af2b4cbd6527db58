// The whole conversion of a height-field terrain (OBJ read to file replace) and each of its stages,
// at 100k, 500k and 1M triangles, on one thread and on all of them: time per triangle and peak
// resident memory. Stages: reading the OBJ, the compressed mesh build (with the T-junction search
// and its MOPP tree), the T-junction search alone, the final MOPP build and the welding.
//
// For a table: --benchmark_repetitions=3 --benchmark_report_aggregates_only=true (the "min" rows).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <tbb/global_control.h>
#include <tbb/info.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "ConversionFixtures.h"
#include "collide/compressed_mesh/TJunctionFinder.h"
#include "collide/compressed_mesh/hkpCompressedMeshShapeBuilder.h"
#include "collide/mopp/buildMoppCode.h"
#include "collide/mopp/hkpMoppBvTreeShape.h"
#include "collide/mopp/hkpMoppCode.h"
#include "collide/welding/hkpMeshWeldingUtility.h"
#include "kit/hkLargeBlocks.h"

namespace {

using namespace Vennatrope;
namespace fs = std::filesystem;
using namespace bench_support;

// Side of the square terrain for about `triangles` triangles (two per quad).
int sideFor(int triangles) {
  return int(std::lround(std::sqrt(triangles / 2.0)));
}

// The OBJ file and template of one terrain size, made once and kept while that size runs.
struct Terrain {
  int triangles = 0;
  fs::path dir;
  std::string obj, templ, pristine, mesh;

  explicit Terrain(int wanted) {
    const int n = sideFor(wanted);
    triangles = 2 * n * n;
    dir = fs::temp_directory_path() /
          ("tess-stages-bench-" + std::to_string(::getpid()) + "-" + std::to_string(n));
    fs::create_directories(dir);
    obj = (dir / "terrain.obj").string();
    templ = (dir / "template.nif").string();
    pristine = (dir / "pristine.nif").string();
    mesh = (dir / "mesh.nif").string();
    writeTerrain(obj, n);
    conv_test::writeNif(templ, conv_test::makeTemplate(conv_test::makeChain()));
    conv_test::writeNif(pristine, conv_test::makeNode({conv_test::boxShape("visible", 100.0f)}));
  }
  ~Terrain() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

Terrain& terrain(int wanted) {
  static std::unique_ptr<Terrain> current;
  if (!current || current->triangles != 2 * sideFor(wanted) * sideFor(wanted))
    current = std::make_unique<Terrain>(wanted);
  return *current;
}

// What the stages after the read need: the geometry, the mesh and its MOPP tree.
struct Built {
  GeometryList geometries;
  KitRef<hkpCompressedMeshShape> mesh;
  KitRef<hkpMoppCode> code;
  KitRef<hkpMoppBvTreeShape> tree;

  void release() {
    tree.reset();
    code.reset();
    mesh.reset();
  }
};

GeometryList readTerrain(const Terrain& t) {
  GeometryList geometries;
  NifCollisionUtility engine;
  engine.getGeometryFromObjFile(t.obj, geometries);
  return geometries;
}

// The conversion's compressed mesh build: one subpart per geometry under the identity.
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

KitRef<hkpMoppCode> buildCode(hkpCompressedMeshShape* mesh) {
  MoppBuildSettings settings;
  settings.m_chunkSubdivision = true;
  return buildMoppCode(mesh, settings, nullptr).code;
}

// The inputs of a stage, made once per size: the geometry, and the mesh with its tree only for the
// stages that take them (a stage's peak then counts its own inputs, not the others').
Built& built(int wanted, bool withMesh) {
  static Built b;
  static int forTriangles = -1;
  Terrain& t = terrain(wanted);
  if (forTriangles != t.triangles) {
    b.release();
    b.geometries = readTerrain(t);
    forTriangles = t.triangles;
  }
  if (withMesh && !b.mesh) {
    b.mesh = buildMesh(b.geometries);
    b.code = buildCode(b.mesh.get());
    b.tree = KitRef<hkpMoppBvTreeShape>(new hkpMoppBvTreeShape(b.mesh.get(), b.code.get()));
  }
  if (!withMesh) b.release();
  // A stage starts as a conversion does: with no freed block kept for it.
  hkLargeBlocks::releaseSpare();
  return b;
}

enum Stage { WHOLE, READ, MESH, TJUNCTIONS, MOPP, WELDING };

void runStage(benchmark::State& state, Stage stage) {
  const int wanted = int(state.range(0));
  const int threads = state.range(1) > 0 ? int(state.range(1)) : tbb::info::default_concurrency();
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, size_t(threads));
  Terrain& t = terrain(wanted);
  Built* b = stage == WHOLE || stage == READ ? nullptr : &built(wanted, stage == MOPP || stage == WELDING);

  long peakKb = 0, overKb = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (stage == WHOLE) fs::copy_file(t.pristine, t.mesh, fs::copy_options::overwrite_existing);
    resetPeak();
    const long startKb = statusKb("VmRSS");
    state.ResumeTiming();

    switch (stage) {
      case WHOLE: {
        NifCollisionUtility engine;
        if (engine.addCollision(t.obj, t.mesh, t.templ) != ADD_COLLISION_OK) state.SkipWithError("failed");
        break;
      }
      case READ:
        benchmark::DoNotOptimize(readTerrain(t));
        break;
      case MESH:
        buildMesh(b->geometries);
        break;
      case TJUNCTIONS: {
        hkArray<TJunctionRecord> records;
        hkArray<hkVector4> coincident;
        for (const hkGeometry& g : b->geometries) findTJunctions(g, records, coincident, 1e-4f, 1e-3f);
        break;
      }
      case MOPP:
        buildCode(b->mesh.get());
        break;
      case WELDING:
        hkpMeshWeldingUtility::weldMeshEdges(*b->mesh, *b->tree, hkpWeldingUtility::WELDING_TYPE_TWO_SIDED,
                                             true, false);
        break;
    }

    state.PauseTiming();
    const long hwm = statusKb("VmHWM");
    hkLargeBlocks::releaseSpare();
    peakKb = std::max(peakKb, hwm);
    overKb = std::max(overKb, hwm - startKb);
    state.ResumeTiming();
  }
  state.counters["threads"] = threads;
  state.counters["triangles"] = t.triangles;
  state.counters["ns_per_triangle"] =
      benchmark::Counter(double(t.triangles) * double(state.iterations()) * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["peak_MB"] = double(peakKb) / 1024.0;
  state.counters["peak_over_start_MB"] = double(overKb) / 1024.0;
}

void BM_Whole(benchmark::State& state) {
  runStage(state, WHOLE);
}
void BM_ReadObj(benchmark::State& state) {
  runStage(state, READ);
}
void BM_CompressedMesh(benchmark::State& state) {
  runStage(state, MESH);
}
void BM_TJunctionSearch(benchmark::State& state) {
  runStage(state, TJUNCTIONS);
}
void BM_FinalMopp(benchmark::State& state) {
  runStage(state, MOPP);
}
void BM_Welding(benchmark::State& state) {
  runStage(state, WELDING);
}

// Sizes, then thread counts (0: all cores).
void sizes(benchmark::internal::Benchmark* b) {
  for (const int triangles : {100000, 500000, 1000000})
    for (const int threads : {1, 0}) b->Args({triangles, threads});
  b->ArgNames({"triangles", "threads"})->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
  b->ComputeStatistics("min",
                       [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

BENCHMARK(BM_Whole)->Apply(sizes);
BENCHMARK(BM_ReadObj)->Apply(sizes);
BENCHMARK(BM_CompressedMesh)->Apply(sizes);
BENCHMARK(BM_TJunctionSearch)->Apply(sizes);
BENCHMARK(BM_FinalMopp)->Apply(sizes);
BENCHMARK(BM_Welding)->Apply(sizes);

}  // namespace
