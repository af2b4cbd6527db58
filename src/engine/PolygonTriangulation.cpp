#include "engine/PolygonTriangulation.h"

#include <cmath>

namespace Vennatrope {

namespace {

struct Point {
  double u, v;
};

bool operator==(const Point& a, const Point& b) {
  return a.u == b.u && a.v == b.v;
}

// Twice the signed area of a, b, c: positive when they turn counter-clockwise.
double orient(const Point& a, const Point& b, const Point& c) {
  return (b.u - a.u) * (c.v - a.v) - (b.v - a.v) * (c.u - a.u);
}

// Inside or on the border of the counter-clockwise triangle a, b, c.
bool inTriangle(const Point& p, const Point& a, const Point& b, const Point& c) {
  return orient(a, b, p) >= 0 && orient(b, c, p) >= 0 && orient(c, a, p) >= 0;
}

bool samePlace(const hkVector4& a, const hkVector4& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

void addTriangle(std::vector<int>& out, int a, int b, int c) {
  out.push_back(a);
  out.push_back(b);
  out.push_back(c);
}

// The fan from the first of `ring`'s corners.
void addFan(const std::vector<int>& ring, std::vector<int>& out) {
  for (size_t i = 1; i + 1 < ring.size(); ++i) addTriangle(out, ring[0], ring[i], ring[i + 1]);
}

// The corners projected onto the coordinate plane the polygon faces most, turned so that the
// polygon runs counter-clockwise. False for a polygon without area in any direction.
bool project(const std::vector<hkVector4>& corners, const std::vector<int>& ring,
             std::vector<Point>& points) {
  // Newell's normal: every edge counts, so a slightly bent polygon gets its mean plane.
  double normal[3] = {0, 0, 0};
  for (size_t i = 0; i < ring.size(); ++i) {
    const hkVector4& p = corners[size_t(ring[i])];
    const hkVector4& q = corners[size_t(ring[(i + 1) % ring.size()])];
    normal[0] += (double(p.y) - q.y) * (double(p.z) + q.z);
    normal[1] += (double(p.z) - q.z) * (double(p.x) + q.x);
    normal[2] += (double(p.x) - q.x) * (double(p.y) + q.y);
  }
  int axis = 0;
  for (int k = 1; k < 3; ++k)
    if (std::fabs(normal[k]) > std::fabs(normal[axis])) axis = k;
  if (normal[axis] == 0) return false;
  // Dropping x, y or z leaves (y, z), (z, x) or (x, y), counter-clockwise seen along +axis.
  const int u = (axis + 1) % 3, v = (axis + 2) % 3;
  const bool flip = normal[axis] < 0;
  points.clear();
  points.reserve(ring.size());
  for (const int corner : ring) {
    const hkVector4& p = corners[size_t(corner)];
    points.push_back(flip ? Point{p(v), p(u)} : Point{p(u), p(v)});
  }
  return true;
}

// Every corner turns left or runs straight on; a corner where the outline turns back on itself
// (a spike) does not count as convex.
bool isConvex(const std::vector<Point>& p) {
  const size_t n = p.size();
  for (size_t i = 0; i < n; ++i) {
    const Point& a = p[(i + n - 1) % n];
    const Point& b = p[i];
    const Point& c = p[(i + 1) % n];
    const double turn = orient(a, b, c);
    if (turn < 0) return false;
    if (turn == 0 && (b.u - a.u) * (c.u - b.u) + (b.v - a.v) * (c.v - b.v) < 0) return false;
  }
  return true;
}

// Ear clipping over the projected, counter-clockwise polygon; triangles name ring[...] corners.
class EarClipper {
 public:
  EarClipper(const std::vector<Point>& points, const std::vector<int>& ring, std::vector<int>& out)
      : m_p(points), m_ring(ring), m_out(out), m_prev(ring.size()), m_next(ring.size()), m_ear(ring.size()) {
    const int n = int(ring.size());
    for (int i = 0; i < n; ++i) {
      m_prev[size_t(i)] = (i + n - 1) % n;
      m_next[size_t(i)] = (i + 1) % n;
    }
    m_left = n;
  }

  void run() {
    // Twice the area still to be covered. An ear lies inside what is left, so one larger than that
    // is no ear: where the outline runs back along itself, a corner can look like one.
    double left = 0;
    for (size_t i = 0; i < m_p.size(); ++i) {
      const Point &a = m_p[i], &b = m_p[(i + 1) % m_p.size()];
      left += a.u * b.v - b.u * a.v;
    }
    const double slack = 1e-6 * left;
    refreshAll(0);
    int current = 0;
    while (m_left > 3) {
      int ear = findEar(current, left + slack);
      if (ear < 0) {
        // Clipping only ever makes more ears, and only the clipped corner's neighbours are looked
        // at again: the others are looked at once more before giving up.
        refreshAll(current);
        ear = findEar(current, left + slack);
      }
      if (ear < 0) {
        // The outline crosses itself: fan what is left. What encloses nothing gets no triangle.
        if (left > slack)
          for (int j = next(current); next(j) != current; j = next(j)) emit(current, j, next(j));
        return;
      }
      left -= turn(ear);
      emit(prev(ear), ear, next(ear));
      const int before = prev(ear), after = next(ear);
      m_next[size_t(before)] = after;
      m_prev[size_t(after)] = before;
      --m_left;
      m_ear[size_t(before)] = isEar(before);
      m_ear[size_t(after)] = isEar(after);
      current = after;
    }
    emit(prev(current), current, next(current));
  }

 private:
  int prev(int i) const { return m_prev[size_t(i)]; }
  int next(int i) const { return m_next[size_t(i)]; }
  void emit(int a, int b, int c) {
    addTriangle(m_out, m_ring[size_t(a)], m_ring[size_t(b)], m_ring[size_t(c)]);
  }

  // Every corner still on the outline, `start` being one of them.
  void refreshAll(int start) {
    int i = start;
    for (int step = 0; step < m_left; ++step, i = next(i)) m_ear[size_t(i)] = isEar(i);
  }

  // Twice the area of the triangle corner i makes with its neighbours.
  double turn(int i) const { return orient(m_p[size_t(prev(i))], m_p[size_t(i)], m_p[size_t(next(i))]); }

  // The first ear from `start` on no larger than `most`, or -1.
  int findEar(int start, double most) const {
    int i = start;
    for (int step = 0; step < m_left; ++step, i = next(i))
      if (m_ear[size_t(i)] && turn(i) <= most) return i;
    return -1;
  }

  bool isEar(int i) const {
    const int a = prev(i), c = next(i);
    const Point &pa = m_p[size_t(a)], &pb = m_p[size_t(i)], &pc = m_p[size_t(c)];
    const double area = turn(i);
    // A corner on the line through its neighbours encloses nothing: cutting it off loses no area.
    if (area == 0) return true;
    if (area < 0) return false;
    for (int j = next(c); j != a; j = next(j)) {
      const Point& q = m_p[size_t(j)];
      // Where the outline touches itself, a second corner at one of the ear's places blocks the ear
      // only when one of its edges leads into the ear.
      if (q == pa) {
        if (entersCorner(j, pa, pb, pc)) return false;
      } else if (q == pb) {
        if (entersCorner(j, pb, pc, pa)) return false;
      } else if (q == pc) {
        if (entersCorner(j, pc, pa, pb)) return false;
      } else if (inTriangle(q, pa, pb, pc)) {
        return false;
      }
    }
    return true;
  }

  // Whether an edge from corner j, which lies at the ear's corner x, starts into the ear, whose
  // corners run x, then `after`, then `before`, counter-clockwise.
  bool entersCorner(int j, const Point& x, const Point& after, const Point& before) const {
    for (const int k : {prev(j), next(j)}) {
      const Point& q = m_p[size_t(k)];
      const Point d{q.u - x.u, q.v - x.v};
      const double left = (after.u - x.u) * d.v - (after.v - x.v) * d.u;
      const double right = (x.u - before.u) * d.v - (x.v - before.v) * d.u;
      if (left > 0 && right > 0) return true;
    }
    return false;
  }

  const std::vector<Point>& m_p;
  const std::vector<int>& m_ring;
  std::vector<int>& m_out;
  std::vector<int> m_prev, m_next;
  std::vector<char> m_ear;
  int m_left = 0;
};

}  // namespace

void triangulatePolygon(const std::vector<hkVector4>& corners, std::vector<int>& out) {
  std::vector<int> ring;
  ring.reserve(corners.size());
  for (size_t i = 0; i < corners.size(); ++i)
    if (ring.empty() || !samePlace(corners[i], corners[size_t(ring.back())])) ring.push_back(int(i));
  while (ring.size() > 1 && samePlace(corners[size_t(ring.back())], corners[size_t(ring.front())]))
    ring.pop_back();
  if (ring.size() < 3) {
    std::vector<int> all(corners.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = int(i);
    return addFan(all, out);
  }
  std::vector<Point> points;
  if (ring.size() == 3 || !project(corners, ring, points) || isConvex(points)) return addFan(ring, out);
  EarClipper(points, ring, out).run();
}

}  // namespace Vennatrope
