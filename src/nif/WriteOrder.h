#pragma once

#include <vector>

#include "nif/NiObject.h"

namespace nif {
namespace detail {

// The blocks `root` reaches through refs (ptrs are not followed), in the order game files list
// them: depth first over each block's refs in field order; a Havok block (type name "bhk...")
// comes after the blocks it references, any other block before them; a block reached again keeps
// its first place. A constraint comes after the bodies it joins (the ptrs of its constraint infos)
// that are written: one still waiting for its refs is listed at once, one not met yet is walked
// first. Throws NifError when a block reaches itself through refs.
std::vector<NiObject*> WriteOrder(NiObject* root);

}  // namespace detail
}  // namespace nif
