// Strips of a regular grid cut into chunk-sized pieces, as chunk construction asks for them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "collide/geometry/hkgpIndexedMesh.h"

namespace {

// One piece's triangles as vertex indices into its own grid of (kW + 1) x (kH + 1) vertices, three
// per triangle; no positions are stored, and indices restart at 0 in every piece.
struct Piece {
  std::vector<int32_t> corners;  // three per triangle
};

// Grid pieces of 10 x 20 quads: 231 vertices and 400 triangles each, like one full chunk.
std::vector<Piece> gridPieces(int64_t triangles) {
  constexpr int kW = 10, kH = 20;
  std::vector<Piece> pieces;
  // Each pass makes one piece of at most kW * kH = 200 quads (400 triangles); the last one is cut
  // short. For 25000 triangles that is 62 full pieces and one of 200 triangles, since 62 * 400 =
  // 24800.
  for (int64_t made = 0; made < triangles;) {
    Piece p;
    for (int y = 0; y < kH && made < triangles; ++y) {
      for (int x = 0; x < kW && made < triangles; ++x) {
        // Rows are kW + 1 = 11 vertices apart: quad x = 2, y = 1 gives v00 = 13, v10 = 14, v01 =
        // 24, v11 = 25.
        const int v00 = y * (kW + 1) + x, v10 = v00 + 1, v01 = v00 + kW + 1, v11 = v01 + 1;
        // Both triangles of the quad share the diagonal v00-v11.
        p.corners.insert(p.corners.end(), {v00, v10, v11, v00, v11, v01});
        made += 2;
      }
    }
    pieces.push_back(std::move(p));
  }
  return pieces;
}

void BM_GridStrips(benchmark::State& state) {
  const std::vector<Piece> pieces = gridPieces(state.range(0));
  const StripBuildSettings settings{4, 65535, 0};
  hkArray<hkArray<int>> strips;
  hkArray<int> leftovers, order;
  for (auto _ : state) {
    for (const Piece& p : pieces) {
      // A fresh mesh per piece inside the timed loop, so adding the triangles is timed together
      // with buildStrips.
      hkgpIndexedMesh mesh;
      for (size_t i = 0; i < p.corners.size(); i += 3) {
        // The triangle's own number, i / 3, goes with its corners.
        mesh.addTriangle(p.corners[i], p.corners[i + 1], p.corners[i + 2], static_cast<int32_t>(i / 3), 0, 0);
      }
      order.clear();
      mesh.buildStrips(strips, leftovers, order, settings);
      benchmark::DoNotOptimize(order.getData());
    }
  }
  // Counts the requested triangles, which equal those made for the even arguments below.
  state.SetItemsProcessed(state.iterations() * state.range(0));
  // kIsIterationInvariantRate multiplies by the iterations and divides by the elapsed time.
  state.counters["triangles/s"] =
      benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GridStrips)->Arg(25000)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond);

}  // namespace
