#pragma once
// Internal: making objects of the C++ class nearest to a block type.

#include <memory>

#include "nif/NiObject.h"
#include "nif/Schema.h"

namespace nif {
namespace detail {

struct Factory {
  static schema::CompoundDef::Factory For(const schema::CompoundDef& def);
  // An object whose fields the reader fills next (no default values are laid out).
  static NiObject* CreateForRead(const schema::CompoundDef& def, int blockIndex,
                                 std::shared_ptr<const FileOrigin> origin);
  static const std::shared_ptr<const FileOrigin>& Origin(const NiObject& o);
  template <class T>
  static NiObject* Make(const schema::CompoundDef& d) {
    return new T(d);
  }
};

}  // namespace detail
}  // namespace nif
