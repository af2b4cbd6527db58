#pragma once

#include <string>

#include "nif/NiObject.h"

namespace nif {

// A block with a name, extra data and a controller.
class NiObjectNET : public NiObject {
 public:
  // The name text; "" when the block has none.
  std::string GetName() const;
  void SetName(const std::string& name);

 protected:
  explicit NiObjectNET(const Type& t) : NiObject(t) {}
  friend struct detail::Factory;
};

}  // namespace nif
