#pragma once
// The block layout description, compiled once from the embedded schema text into per-type
// field programs: every field knows its storage class, element size and the compiled
// expressions of its length, width, condition and argument, with names resolved to slots.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nif/Type.h"

namespace nif {
class NiObject;
namespace schema {

enum class Kind : uint8_t { UInt, Int, Float, Bool, Char, NormByte, Ref, Ptr, StrIndex, Line };

// Where a field's values live inside a Record.
enum class Storage : uint8_t {
  Plain,  // numbers and fixed-layout structs, packed little-endian in Record::raw
  Link,   // ref / ptr block links in Record::links
  Str,    // string-table indices in Record::strs
  Line,   // newline-ended texts in Record::lines
  Rec,    // structs of variable layout, one Record each in Record::recs
};

struct BasicDef {
  std::string name;
  uint32_t size = 0;
  Kind kind = Kind::UInt;
};

struct Expr {
  enum Op : uint8_t {
    Const,
    Name,
    Arg,
    Not,
    Neg,
    Add,
    Sub,
    Mul,
    Div,
    BitAnd,
    BitOr,
    Shl,
    Shr,
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    LogAnd,
    LogOr
  };
  Op op = Const;
  int64_t value = 0;  // Const
  int slot = -1;      // Name: value slot of the owning compound
  std::string name;   // Name: the referenced field
  std::unique_ptr<Expr> a, b;
  bool UsesNames() const;
  bool UsesArg() const;
};

// Thrown by Eval on division by zero; the walker turns it into a NifError with context.
struct EvalError {};

int64_t Eval(const Expr& e, const int64_t* vals, int64_t arg);

struct CompoundDef;

struct FieldDef {
  std::string name;
  const BasicDef* basic = nullptr;  // exactly one of basic / compound is set
  const CompoundDef* compound = nullptr;
  Storage storage = Storage::Plain;
  uint32_t elemSize = 0;  // Plain: bytes per element; 0 with argSized
  bool argSized = false;  // Plain struct whose layout depends on its argument
  std::unique_ptr<Expr> len, width, cond, arg;
  int widthsSlot = -1;  // widths {NAME}: slot of the array that holds the row lengths
  int valueSlot = -1;   // slot this field's value is kept in for later expressions
  std::string target;   // ref / ptr target type
  bool isStr = false;
};

struct CompoundDef : public nif::Type {
  bool isBlock = false;
  bool takesArg = false;
  bool abstract = false;
  bool compat = false;
  int declaredSize = -1;
  std::vector<FieldDef> fields;
  int numSlots = 0;
  // Fixed layout given the argument: no field refers to another by name, and all values
  // are numbers. Such structs are stored packed.
  bool packable = false;
  bool argDependent = false;
  uint32_t constSize = 0;  // packable and not argDependent
  uint32_t minSize = 0;    // lower bound of the bytes one instance takes
  const CompoundDef* parent = nullptr;
  int blockId = -1;

  // Index of the first field of that name, or -1.
  int FieldIndex(std::string_view name) const;
  const std::string& Name() const { return m_name; }
  void SetName(std::string n) { m_name = std::move(n); }
  void SetBase(const Type* t) { m_base = t; }

  // Creates the C++ object for a block of this type (nearest typed class up the chain).
  using Factory = NiObject* (*)(const CompoundDef&);
  mutable Factory factory = nullptr;
  // Field indices of the typed accessors' keys (-2 = not looked up yet).
  mutable std::vector<int> keyCache;
};

// Bytes taken by one element of a packable struct read with argument `arg`.
uint32_t PackedSize(const CompoundDef& def, int64_t arg);

class Schema {
 public:
  static const Schema& Get();
  // Parses schema text; throws NifError on malformed text. Exposed for tests.
  static std::unique_ptr<Schema> Parse(std::string_view text);

  const CompoundDef* Find(std::string_view name) const;   // struct or block
  const CompoundDef* Block(std::string_view name) const;  // block only
  const std::vector<const CompoundDef*>& Blocks() const { return m_blocks; }
  const std::vector<const CompoundDef*>& Structs() const { return m_structs; }

  uint32_t version = 0, userVersion = 0, bsVersion = 0;

 private:
  std::map<std::string, BasicDef, std::less<>> m_basics;
  std::map<std::string, std::string, std::less<>> m_enums;  // enum name -> storage basic
  std::map<std::string, std::unique_ptr<CompoundDef>, std::less<>> m_compounds;
  std::vector<const CompoundDef*> m_blocks, m_structs;
  friend class SchemaParser;
};

constexpr int kMaxSlots = 64;  // value slots of one compound; checked at load

}  // namespace schema
}  // namespace nif
