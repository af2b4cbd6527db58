// The tree that MOPP byte code describes, independent of how the code is laid out: jumps and chunk
// jumps are followed, the three split encodings become one form and terminals show their full
// key. Two codes with equal listings answer every query alike. Test tooling.
#pragma once

#include <cstdint>
#include <string>

class MoppTreeListing {
 public:
  // One line per instruction in depth-first order (first child first), indented by depth:
  // "split D B1 B2", "cut A B1 B2", "cut24 A V1 V2", "scale N DX DY DZ", "key K", "return";
  // "error ..." where the code cannot be followed.
  static std::string list(const uint8_t* data, int size);
};
