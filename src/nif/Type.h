#pragma once

#include <string>
#include <string_view>

namespace nif {

// The block type of an object: its name and its base type as the schema lists them.
class Type {
 public:
  const std::string& GetTypeName() const { return m_name; }
  const Type* GetBaseType() const { return m_base; }
  // True when this type is `other` or derives from it.
  bool IsDerivedType(const Type& other) const;
  bool IsDerivedType(std::string_view name) const;
  bool IsSameType(const Type& other) const { return this == &other; }

  // The block type of that name, or null when the schema has none.
  static const Type* Find(std::string_view name);

 protected:
  Type() = default;
  ~Type() = default;
  std::string m_name;
  const Type* m_base = nullptr;
};

}  // namespace nif
