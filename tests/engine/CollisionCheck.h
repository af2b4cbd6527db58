// Reads the collision a conversion wrote and checks it against the source triangles.
#pragma once

#include <string>
#include <vector>

#include "engine/NifCollisionUtility.h"
#include "kit/hkVector4.h"

namespace conv_test {

struct WrittenCollisionReport {
  bool complete = false;        // the whole chain hangs on the root
  std::string validatorErrors;  // MOPP code structure ("" when sound)
  int buildType = -1;
  int decoded = 0;                      // triangles the written shape yields
  int unreported = 0;                   // decoded triangles a query at their own centroid or box misses
  int unmatchedDecoded = 0;             // decoded triangles that are no source triangle
  int unmatchedSource = 0;              // non-degenerate source triangles missing from the written shape
  int wrongMaterial = 0;                // matched triangles whose material table entry has another code
  int outsideBounds = 0;                // decoded vertices outside the stored bounds
  int weldingCountsDiffer = 0;          // chunks whose welding list is not as long as their index list
  int nonZeroWelding = 0;               // welding values other than 0
  std::vector<uint32_t> materialCodes;  // the material table
};

// `source`: the triangles in physics units with their material codes, as the readers give them.
// Vertex positions may move by up to `tolerance` per coordinate.
WrittenCollisionReport checkWrittenCollision(const std::string& path, const Vennatrope::GeometryList& source,
                                             float tolerance = 0.0021f);

}  // namespace conv_test
