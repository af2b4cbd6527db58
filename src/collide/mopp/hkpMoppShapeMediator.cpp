/*
 * Serves a MOPP build the primitives of a shape container, one per child key. The constructor
 * collects the keys, and fillPrimitives must run next: it numbers each record by its child and
 * decodes every child once into a kind, triangle corners or mesh vertex numbers, and per-axis
 * extents. project answers a projection from that decoded data. For other shapes and for unknown
 * indices it fetches the child from the container again. projectAndStore and projectExtent fold
 * the per-record extents into one overall extent, and projectAndStore also writes them into the
 * records.
 */
#include "collide/mopp/hkpMoppShapeMediator.h"

#include <cmath>

#include "kit/Parallel.h"
#include "kit/hkpSimpleMeshShape.h"
#include "kit/hkpTriangleShape.h"

namespace {

// Ranges of at least kParallelRecords are decoded and projected-and-stored in parallel, in pieces
// of kGrain records; each record is written by one piece only, and the overall extent is taken
// afterwards in record order. Ranges that long only occur near the root of a large tree, where
// fewer subtrees are split in parallel than there are threads. A piece is projected in 15 to 60 us
// (along an axis or a diagonal), far above what a hand-over costs, and the shortest such range
// still makes four pieces.
constexpr int kParallelRecords = 32768;
constexpr int kGrain = 8192;

// True only when all nine coordinates of the three corners are finite; a NaN or infinity in any
// one of them makes the triangle not axis ready.
bool cornersFinite(const float* a, const float* b, const float* c) {
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(a[i]) || !std::isfinite(b[i]) || !std::isfinite(c[i])) return false;
  return true;
}

// The first min, replaced by any strictly smaller one; the max likewise.
template <typename Extent>
void overallExtent(int count, const Extent& extent, float& outMin, float& outMax) {
  // With count 0 the extent is [0, 0]. Example: records [1, 3], [0, 2] and [2, 5] give min 0 from
  // the second record and max 5 from the third.
  outMin = outMax = 0.0f;
  for (int i = 0; i < count; ++i) {
    float min, max;
    extent(i, min, max);
    if (i == 0 || min < outMin) outMin = min;
    if (i == 0 || max > outMax) outMax = max;
  }
}

}  // namespace

hkpMoppShapeMediator::hkpMoppShapeMediator(const hkpShapeContainer* container)
    : m_container(container), m_plainMesh(dynamic_cast<const hkpSimpleMeshShape*>(container)) {
  // The keys are walked once, here; fillPrimitives hands them out.
  if (container) container->collectKeys(m_keys);
  m_numChildren = m_keys.getSize();
}

void hkpMoppShapeMediator::fillPrimitives(MoppPrimitiveRecord* records) {
  for (int i = 0; i < m_numChildren; ++i) {
    records[i].m_key = m_keys[i];
    records[i].m_primitiveData = hkUint32(i);
  }
  // Every array is sized before decoding because the parallel pieces write by index and cannot
  // grow them. m_triangles is only used without a plain mesh, and m_plainCorners only with one.
  m_kinds.setSize(m_numChildren);
  for (hkArray<AxisExtent>& extents : m_axisExtents) extents.setSize(m_numChildren);
  if (m_plainMesh) {
    m_plainCorners.setSize(3 * m_numChildren);
  } else {
    m_triangles.setSize(m_numChildren);
  }
  // count only picks the path. Example: 40000 children run in parallel as five pieces of 8192 (the
  // last one 7232), while 1000 children are decoded in a single call.
  const int count = m_numChildren >= kParallelRecords ? m_numChildren : 0;
  auto decode = [&](int begin, int end) {
    // Each piece gets its own buffer, since a fetched child may be built in it.
    hkpShapeBuffer buffer;
    for (int i = begin; i < end; ++i) {
      const hkpShape* shape = m_container->getChildShape(records[i].m_key, buffer);
      const hkpTriangleShape* triangle = shape && shape->getType() == HK_SHAPE_TRIANGLE
                                             ? static_cast<const hkpTriangleShape*>(shape)
                                             : nullptr;
      const bool axisReady =
          triangle && triangle->m_radius != 0.0f &&
          cornersFinite(&triangle->m_vertexA.x, &triangle->m_vertexB.x, &triangle->m_vertexC.x);
      const hkUint8 axisFlag = axisReady ? CHILD_AXIS_READY : 0;
      if (triangle && m_plainMesh) {
        // The decoded corners are these vertices, as they stand.
        const hkpSimpleMeshShape::Triangle& t = m_plainMesh->m_triangles[int(records[i].m_key)];
        m_kinds[i] = hkUint8(CHILD_PLAIN_TRIANGLE | axisFlag);
        m_plainCorners[3 * i] = t.m_a;
        m_plainCorners[3 * i + 1] = t.m_b;
        m_plainCorners[3 * i + 2] = t.m_c;
        if (axisReady) {
          const float* a = &m_plainMesh->m_vertices[t.m_a].x;
          const float* b = &m_plainMesh->m_vertices[t.m_b].x;
          const float* c = &m_plainMesh->m_vertices[t.m_c].x;
          for (int axis = 0; axis < 3; ++axis) {
            AxisExtent& e = m_axisExtents[axis][i];
            hkpTriangleShape::axisProjectionExtent(a, b, c, m_plainMesh->m_radius, axis, e.m_min, e.m_max);
          }
        }
      } else if (triangle && !triangle->m_isExtruded) {
        m_kinds[i] = hkUint8(CHILD_TRIANGLE | axisFlag);
        DecodedTriangle& t = m_triangles[i];
        t.m_radius = triangle->m_radius;
        for (int v = 0; v < 3; ++v)
          for (int c = 0; c < 3; ++c) t.m_corners[3 * v + c] = triangle->getVertex(v)(c);
        if (axisReady) {
          const float* c = t.m_corners;
          for (int axis = 0; axis < 3; ++axis) {
            AxisExtent& e = m_axisExtents[axis][i];
            hkpTriangleShape::axisProjectionExtent(c, c + 3, c + 6, t.m_radius, axis, e.m_min, e.m_max);
          }
        }
      } else {
        // Extruded triangles and any other shape become CHILD_OTHER and are fetched again for
        // every projection. A key with no child becomes CHILD_NONE and projects to [0, 0].
        m_kinds[i] = shape ? CHILD_OTHER : CHILD_NONE;
      }
    }
  };
  if (count > 0) {
    Parallel::forRange(count, kGrain, decode);
  } else {
    decode(0, m_numChildren);
  }
  // Runs only after all pieces have finished. With no children the flag stays true, though
  // axisExtent still checks the index against the child count.
  m_allAxisReady = true;
  for (const hkUint8 flags : m_kinds) {
    const int kind = flags & ~CHILD_AXIS_READY;
    if ((flags & CHILD_AXIS_READY) == 0 || (kind != CHILD_TRIANGLE && kind != CHILD_PLAIN_TRIANGLE)) {
      m_allAxisReady = false;
      break;
    }
  }
}

void hkpMoppShapeMediator::projectShape(const hkpShape* shape, const hkVector4& direction, float& min,
                                        float& max) {
  if (!shape) {
    min = max = 0.0f;
    return;
  }
  hkVector4 negated;
  negated.setNeg(direction);
  // Example: a shape spanning -2 to 5 along direction gives max 5. Its maximum projection along
  // the negated direction is 2, so min is -2.
  max = shape->getMaximumProjection(direction);
  min = -shape->getMaximumProjection(negated);
}

void hkpMoppShapeMediator::project(const MoppPrimitiveRecord& record, const hkVector4& direction, int axis,
                                   float& min, float& max) const {
  const hkUint32 index = record.m_primitiveData;
  // An index outside the decoded children, such as a record that fillPrimitives did not fill,
  // skips the decoded data and falls through to the container.
  if (index < hkUint32(m_kinds.getSize())) {
    const hkUint8 flags = m_kinds[int(index)];
    const int kind = flags & ~CHILD_AXIS_READY;
    const bool onAxis = axis >= 0 && (flags & CHILD_AXIS_READY) != 0;
    // An axis-ready triangle projected on an axis needs no corners at all: only the two
    // precomputed floats are read.
    if (onAxis && (kind == CHILD_TRIANGLE || kind == CHILD_PLAIN_TRIANGLE)) {
      const AxisExtent& e = m_axisExtents[axis][int(index)];
      min = e.m_min;
      max = e.m_max;
      return;
    }
    if (kind == CHILD_TRIANGLE) {
      const DecodedTriangle& t = m_triangles[int(index)];
      const float* c = t.m_corners;
      if (onAxis) {
        hkpTriangleShape::axisProjectionExtent(c, c + 3, c + 6, t.m_radius, axis, min, max);
      } else {
        hkpTriangleShape::projectionExtent(c, c + 3, c + 6, t.m_radius, direction, min, max);
      }
      return;
    }
    if (kind == CHILD_PLAIN_TRIANGLE) {
      const int* corners = &m_plainCorners[3 * int(index)];
      const float* a = &m_plainMesh->m_vertices[corners[0]].x;
      const float* b = &m_plainMesh->m_vertices[corners[1]].x;
      const float* c = &m_plainMesh->m_vertices[corners[2]].x;
      if (onAxis) {
        hkpTriangleShape::axisProjectionExtent(a, b, c, m_plainMesh->m_radius, axis, min, max);
      } else {
        hkpTriangleShape::projectionExtent(a, b, c, m_plainMesh->m_radius, direction, min, max);
      }
      return;
    }
    if (kind == CHILD_NONE) {
      min = max = 0.0f;
      return;
    }
  }
  // Reached for CHILD_OTHER and for out-of-range indices; the buffer stays alive until
  // projectShape has read the shape.
  hkpShapeBuffer buffer;
  projectShape(m_container->getChildShape(record.m_key, buffer), direction, min, max);
}

void hkpMoppShapeMediator::projectAndStore(const hkVector4& direction, int, MoppPrimitiveRecord* records,
                                           int count, float& outMin, float& outMax) {
  // unitAxis is worked out once per call, so every record takes the same path. The direction index
  // is not used.
  const int axis = hkpTriangleShape::unitAxis(direction);
  auto store = [&](int begin, int end) {
    if (axis >= 0) {
      for (int i = begin; i < end; ++i)
        axisExtent(records[i], direction, axis, records[i].m_min, records[i].m_max);
      return;
    }
    for (int i = begin; i < end; ++i)
      project(records[i], direction, axis, records[i].m_min, records[i].m_max);
  };
  // Each record is written by exactly one piece, so the pieces never write the same record.
  if (count >= kParallelRecords) {
    Parallel::forRange(count, kGrain, store);
  } else {
    store(0, count);
  }
  // The overall extent is folded serially in record order after storing, so it does not depend on
  // how the pieces were scheduled.
  overallExtent(
      count,
      [records](int i, float& min, float& max) {
        min = records[i].m_min;
        max = records[i].m_max;
      },
      outMin, outMax);
}

void hkpMoppShapeMediator::projectExtent(const hkVector4& direction, int, const MoppPrimitiveRecord* records,
                                         int count, float& outMin, float& outMax) {
  const int axis = hkpTriangleShape::unitAxis(direction);
  // Gives the same per-record extents as projectAndStore, but without writing them to the records
  // and always on one thread.
  if (axis >= 0) {
    overallExtent(
        count, [&](int i, float& min, float& max) { axisExtent(records[i], direction, axis, min, max); },
        outMin, outMax);
    return;
  }
  overallExtent(
      count, [&](int i, float& min, float& max) { project(records[i], direction, axis, min, max); }, outMin,
      outMax);
}

void hkpMoppShapeMediator::splitPrimitive(const MoppPrimitiveRecord* record, const hkVector4&, float, int,
                                          MoppPrimitiveRecord* outRecord) {
  *outRecord = *record;
}

int hkpMoppShapeMediator::primitiveProperties(const MoppPrimitiveRecord&, hkUint32* outValues) {
  outValues[0] = 0;
  return 1;
}
