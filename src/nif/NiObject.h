#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "nif/NifError.h"
#include "nif/Record.h"
#include "nif/Ref.h"
#include "nif/Type.h"

namespace nif {

namespace detail {
// What blocks read from one file share: the file's string table (kept for writing back),
// its groups, and an identity for ordering blocks of several files.
struct FileOrigin {
  std::vector<std::string> strings;
  std::vector<uint32_t> groups;
};
struct Factory;
struct ReadAccess;
// A field name looked up once per block type (subclasses may place a field elsewhere).
class FieldKey {
 public:
  explicit FieldKey(const char* name);
  const char* name;
  int id;
};
}  // namespace detail

// Base of every block. Holds all field values of its schema type; the typed subclasses
// read and write them by name.
class NiObject : public RefObject {
 public:
  const Type& GetType() const { return *m_type; }
  // 0-based position in the block list of the file this object was read from; -1 for an
  // object made in memory.
  int GetBlockIndex() const { return m_blockIndex; }
  // "TypeName" or "TypeName #index" for messages.
  std::string GetIDString() const;

  // The generic field values (every field of the type, in schema order).
  const detail::Record& Fields() const { return m_rec; }
  detail::Record& MutableFields() { return m_rec; }

  // Every present field as "name: value" lines; links as "#index Type" (file index).
  std::string Dump(size_t maxElems = 16) const;

  // Index of the field in this object's type, or -1 when the type has no such field.
  int Idx(const detail::FieldKey& key) const;

 protected:
  explicit NiObject(const Type& type);
  ~NiObject() override;
  // True while the object is made by the reader (its fields are filled from the file next).
  static bool BeingRead();
  // The schema's block type of that name, for the typed subclasses' own constructors; throws
  // std::logic_error when the schema has none.
  static const Type& TypeNamed(const char* name);

  template <class T>
  T GetValue(int fi, uint32_t k = 0) const {
    return detail::ReadPlain<T>(m_rec, fi, k);
  }
  template <class T>
  void SetValue(int fi, const T& v, uint32_t k = 0) {
    detail::WritePlain(m_rec, fi, v, k);
  }
  template <class T>
  std::vector<T> GetArray(int fi) const {
    return detail::ReadPlainArray<T>(m_rec, fi);
  }
  // Stores the elements (one T each); the count field is the caller's business.
  template <class T>
  void SetArray(int fi, const std::vector<T>& v) {
    detail::WritePlainArray(m_rec, fi, v, static_cast<uint32_t>(v.size()));
  }

  NiObject* GetLink(int fi, uint32_t k = 0) const;
  void SetLink(int fi, NiObject* target, uint32_t k = 0);
  std::vector<NiObject*> GetLinks(int fi) const;
  void SetLinks(int fi, const std::vector<NiObject*>& targets);
  std::string GetString(int fi) const;
  void SetString(int fi, const std::string& text);

  detail::Record m_rec;

 private:
  friend struct detail::Factory;
  friend struct detail::ReadAccess;

  // Objects made on this thread while one lives are being read (BeingRead()).
  class ReadScope {
   public:
    ReadScope();
    ~ReadScope();
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;
  };

  const Type* m_type;
  std::shared_ptr<const detail::FileOrigin> m_origin;
  int m_blockIndex = -1;
};

// A new block of the named type (the typed class nearest to it), with default values; the block
// factory (nif/Factory.cpp) makes it. Throws NifError for a name the schema does not know.
Ref<NiObject> CreateObject(const std::string& typeName);

}  // namespace nif
