#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/PolygonTriangulation.h"

namespace {

using Vennatrope::triangulatePolygon;

struct Point2 {
  double u, v;
};
using Polygon = std::vector<Point2>;

double cross(const Point2& a, const Point2& b, const Point2& c) {
  return (b.u - a.u) * (c.v - a.v) - (b.v - a.v) * (c.u - a.u);
}

double signedArea(const Polygon& p) {
  double twice = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const Point2 &a = p[i], &b = p[(i + 1) % p.size()];
    twice += a.u * b.v - b.u * a.v;
  }
  return twice / 2;
}

// Even-odd rule.
bool inside(const Polygon& p, const Point2& q) {
  bool in = false;
  for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
    if ((p[i].v > q.v) != (p[j].v > q.v) &&
        q.u < (p[j].u - p[i].u) * (q.v - p[i].v) / (p[j].v - p[i].v) + p[i].u)
      in = !in;
  return in;
}

// A plane the polygon is laid in: origin and two axes.
struct Frame {
  const char* name;
  double origin[3], e1[3], e2[3];
};

const Frame kFrames[] = {
    {"xy plane", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
    {"upright, facing -y", {5, -3, 2}, {1, 0, 0}, {0, 0, 1}},
    {"tilted", {-1, 2, 0.5}, {0.70710678, 0.70710678, 0}, {-0.40824829, 0.40824829, 0.81649658}},
};

std::vector<hkVector4> place(const Polygon& polygon, const Frame& f) {
  std::vector<hkVector4> corners;
  for (const Point2& p : polygon)
    corners.emplace_back(float(f.origin[0] + p.u * f.e1[0] + p.v * f.e2[0]),
                         float(f.origin[1] + p.u * f.e1[1] + p.v * f.e2[1]),
                         float(f.origin[2] + p.u * f.e1[2] + p.v * f.e2[2]));
  return corners;
}

// The triangles of a simple polygon (corners may touch, never cross) cover it exactly: n - 2 of
// them, each turning as the polygon does, their areas adding up to its own, none outside it.
void expectCovered(const Polygon& polygon, const std::string& name) {
  const double area = signedArea(polygon);
  const double tolerance = 1e-5 * std::fabs(area);
  for (const Frame& frame : kFrames) {
    SCOPED_TRACE(name + ", " + frame.name);
    std::vector<int> out;
    triangulatePolygon(place(polygon, frame), out);
    ASSERT_EQ(out.size(), 3 * (polygon.size() - 2));
    double sum = 0;
    for (size_t t = 0; t < out.size(); t += 3) {
      for (size_t k = 0; k < 3; ++k) ASSERT_LT(size_t(out[t + k]), polygon.size());
      const Point2 &a = polygon[size_t(out[t])], &b = polygon[size_t(out[t + 1])],
                   &c = polygon[size_t(out[t + 2])];
      const double part = cross(a, b, c) / 2;
      EXPECT_GE(part * (area > 0 ? 1 : -1), -tolerance) << "triangle " << t / 3 << " turns the other way";
      sum += part;
      if (std::fabs(part) > tolerance) {
        EXPECT_TRUE(inside(polygon, {(a.u + b.u + c.u) / 3, (a.v + b.v + c.v) / 3}))
            << "triangle " << out[t] << " " << out[t + 1] << " " << out[t + 2] << " outside the outline";
      }
    }
    EXPECT_NEAR(sum, area, tolerance);
  }
}

Polygon reversed(Polygon p) {
  std::reverse(p.begin(), p.end());
  return p;
}

// Every turn of the start corner.
std::vector<Polygon> rotations(const Polygon& p) {
  std::vector<Polygon> all;
  for (size_t r = 0; r < p.size(); ++r) {
    Polygon q(p.begin() + long(r), p.end());
    q.insert(q.end(), p.begin(), p.begin() + long(r));
    all.push_back(q);
  }
  return all;
}

TEST(PolygonTriangulation, ConcavePolygonsAreCoveredWithoutLeavingTheirOutline) {
  const std::vector<std::pair<const char*, Polygon>> shapes = {
      {"notched pentagon", {{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}}},
      {"L", {{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}}},
      {"comb", {{0, 0}, {6, 0}, {6, 3}, {5, 1}, {4, 3}, {3, 1}, {2, 3}, {1, 1}, {0, 3}}},
      {"straight corners on a concave outline", {{0, 0}, {2, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}, {0, 2}}},
      {"zero-width spike", {{0, 0}, {4, 0}, {4, 4}, {2, 4}, {2, 7}, {2, 4}, {0, 4}}},
      {"hole joined by a seam",
       {{0, 0}, {6, 0}, {6, 6}, {0, 6}, {0, 0}, {2, 2}, {2, 4}, {4, 4}, {4, 2}, {2, 2}}},
      {"convex hexagon", {{0, 0}, {2, -1}, {4, 0}, {4, 2}, {2, 3}, {0, 2}}},
  };
  for (const auto& [name, shape] : shapes)
    for (const Polygon& p : rotations(shape)) {
      expectCovered(p, name);
      expectCovered(reversed(p), std::string(name) + " reversed");
    }
}

// Star-shaped polygons: corners at rising angles around a centre, at random distances.
TEST(PolygonTriangulation, RandomStarShapedPolygonsAreCovered) {
  std::mt19937 random(2024);
  for (int i = 0; i < 300; ++i) {
    const int n = std::uniform_int_distribution<int>(4, 40)(random);
    Polygon p;
    for (int k = 0; k < n; ++k) {
      // One corner per slice of the turn: no gap reaches half a turn, so the outline is simple.
      const double a = (k + std::uniform_real_distribution<double>(0, 0.9)(random)) * 2 * M_PI / n;
      const double r = std::uniform_real_distribution<double>(0.2, 10)(random);
      p.push_back({r * std::cos(a), r * std::sin(a)});
    }
    expectCovered(p, "random " + std::to_string(i));
  }
}

// Polygons monotone in x, a random lower chain below a random upper one, on a coarse grid so that
// corners often stand in line with their neighbours.
TEST(PolygonTriangulation, RandomMonotonePolygonsOnAGridAreCovered) {
  std::mt19937 random(77);
  std::uniform_int_distribution<int> step(0, 2), height(1, 6);
  for (int i = 0; i < 300; ++i) {
    const int n = std::uniform_int_distribution<int>(2, 20)(random);
    Polygon lower, upper;
    int x = 0;
    for (int k = 0; k < n; ++k) {
      lower.push_back({double(x), -double(height(random))});
      upper.push_back({double(x), double(height(random))});
      x += 1 + step(random);
    }
    Polygon p = lower;
    p.insert(p.end(), upper.rbegin(), upper.rend());
    expectCovered(p, "monotone " + std::to_string(i));
  }
}

// Convex polygons keep the fan from their first corner: a triangle as written, a quad by the
// diagonal from its first corner.
TEST(PolygonTriangulation, ConvexPolygonsBecomeTheFanFromTheFirstCorner) {
  std::vector<int> out;
  triangulatePolygon(place({{0, 0}, {1, 0}, {0, 1}}, kFrames[0]), out);
  EXPECT_EQ(out, (std::vector<int>{0, 1, 2}));
  out.clear();
  triangulatePolygon(place({{0, 0}, {2, 0}, {2, 1}, {1, 2}, {0, 1}}, kFrames[2]), out);
  EXPECT_EQ(out, (std::vector<int>{0, 1, 2, 0, 2, 3, 0, 3, 4}));
  out.clear();
  // Bent out of its plane, still convex seen along its mean normal.
  triangulatePolygon({hkVector4(0, 0, 0), hkVector4(1, 0, 0.1f), hkVector4(1, 1, 0), hkVector4(0, 1, 0.1f)},
                     out);
  EXPECT_EQ(out, (std::vector<int>{0, 1, 2, 0, 2, 3}));
}

// Outlines without area or crossing themselves still give their triangles and end.
TEST(PolygonTriangulation, DegenerateOutlinesEndWithTheirTriangles) {
  struct Case {
    const char* name;
    std::vector<hkVector4> corners;
    size_t triangles;
  };
  const hkVector4 o(1, 2, 3);
  const Case cases[] = {
      {"one place", {o, o, o, o, o}, 3},
      {"two places", {o, hkVector4(2, 2, 3), o, hkVector4(2, 2, 3)}, 2},
      {"on one line", {hkVector4(0, 0, 0), hkVector4(1, 1, 1), hkVector4(3, 3, 3), hkVector4(2, 2, 2)}, 2},
      {"bow tie", {hkVector4(0, 0, 0), hkVector4(2, 2, 0), hkVector4(2, 0, 0), hkVector4(0, 2, 0)}, 2},
      {"five-pointed star drawn in one stroke",
       {hkVector4(0, 10, 0), hkVector4(6, -8, 0), hkVector4(-9.5f, 3, 0), hkVector4(9.5f, 3, 0),
        hkVector4(-6, -8, 0)},
       3},
      {"figure eight",
       {hkVector4(0, 0, 0), hkVector4(2, 2, 0), hkVector4(4, 0, 0), hkVector4(4, 2, 0), hkVector4(2, 0, 0),
        hkVector4(0, 2, 0)},
       4},
      {"corner repeated", {o, hkVector4(2, 2, 3), hkVector4(2, 2, 3), hkVector4(1, 4, 3)}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> out;
    triangulatePolygon(c.corners, out);
    ASSERT_EQ(out.size(), 3 * c.triangles);
    for (const int corner : out) EXPECT_LT(size_t(corner), c.corners.size());
  }
}

}  // namespace
