// Stand-in until the compressed mesh builder, the MOPP build and the welding are linked in.
#include "engine/CollisionDataBuilder.h"

namespace Vennatrope {

BuiltCollision CollisionDataBuilder::build(const GeometryList&) {
  return BuiltCollision();
}

}  // namespace Vennatrope
