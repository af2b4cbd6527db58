/*
 * Base classes of the Havok blocks: bhkRefObject, bhkSerializable and bhkShape add no members and
 * only have protected constructors that take a block Type, so instances come from subclasses or
 * detail::Factory.
 */
#pragma once

#include "nif/NiObject.h"

namespace nif {

class bhkRefObject : public NiObject {
 protected:
  explicit bhkRefObject(const Type& t) : NiObject(t) {}
  friend struct detail::Factory;
};

class bhkSerializable : public bhkRefObject {
 protected:
  explicit bhkSerializable(const Type& t) : bhkRefObject(t) {}
  friend struct detail::Factory;
};

class bhkShape : public bhkSerializable {
 protected:
  explicit bhkShape(const Type& t) : bhkSerializable(t) {}
  friend struct detail::Factory;
};

}  // namespace nif
