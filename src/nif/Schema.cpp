/*
 * Parses the schema text built into the program into a Schema of basic types, enums, structs and
 * blocks, and evaluates the small expressions fields carry. Each line is split into words, quoted
 * names and braced expressions; braced text becomes an Expr tree through ExprParser. SchemaParser
 * works in two passes: ParseLines records types and fields, keeping type names pending, then
 * Resolve links types and parents, gives each referenced name a value slot, checks the rules,
 * works out layouts and picks each field's storage class. Schema::Get parses once on first use.
 * Eval computes an expression from slot values and the argument; PackedSize gives the byte size of
 * fixed-layout structs.
 */
#include "nif/Schema.h"

#include <cstring>
#include <functional>
#include <set>

#include "nif/NifError.h"

namespace nif {
namespace detail {
// Generated at build time from skyrim-le.schema.
extern const unsigned char kSchemaText[];
extern const unsigned long kSchemaTextSize;
}  // namespace detail

namespace schema {

namespace {

[[noreturn]] void SchemaFail(int line, const std::string& msg) {
  throw NifError("schema line " + std::to_string(line) + ": " + msg);
}

// ---- expressions

class ExprParser {
 public:
  // Keeps a view of the text, which must outlive the parser.
  ExprParser(std::string_view text, int line) : m_text(text), m_line(line) {}

  // The whole braced text must be one expression; anything left after it fails.
  std::unique_ptr<Expr> ParseAll() {
    auto e = ParseBinary();
    Skip();
    if (m_pos != m_text.size())
      SchemaFail(m_line, "trailing text in expression {" + std::string(m_text) + "}");
    return e;
  }

 private:
  // Only spaces separate tokens inside an expression.
  void Skip() {
    while (m_pos < m_text.size() && m_text[m_pos] == ' ') ++m_pos;
  }
  // Matches a literal after spaces and advances only on a match.
  bool Eat(std::string_view tok) {
    Skip();
    if (m_text.substr(m_pos, tok.size()) == tok) {
      m_pos += tok.size();
      return true;
    }
    return false;
  }

  // Tries in turn a parenthesised expression, '!', unary '-', a quoted field name, ARG and a
  // number; anything else fails.
  std::unique_ptr<Expr> ParsePrimary() {
    Skip();
    if (m_pos >= m_text.size()) SchemaFail(m_line, "expression ends early: {" + std::string(m_text) + "}");
    auto e = std::make_unique<Expr>();
    char c = m_text[m_pos];
    if (c == '(') {
      ++m_pos;
      e = ParseBinary();
      if (!Eat(")")) SchemaFail(m_line, "missing ) in {" + std::string(m_text) + "}");
      return e;
    }
    // A '!' followed by '=' is not unary not; it falls through to the error.
    if (c == '!' && (m_pos + 1 >= m_text.size() || m_text[m_pos + 1] != '=')) {
      ++m_pos;
      e->op = Expr::Not;
      e->a = ParsePrimary();
      return e;
    }
    // At this position a '-' is always negation, so "-1" is Neg(Const 1); subtraction is read by
    // ParseOp after a primary.
    if (c == '-') {
      ++m_pos;
      e->op = Expr::Neg;
      e->a = ParsePrimary();
      return e;
    }
    if (c == '"') {
      size_t q = m_text.find('"', m_pos + 1);
      if (q == std::string_view::npos) SchemaFail(m_line, "unterminated name");
      e->op = Expr::Name;
      e->name = std::string(m_text.substr(m_pos + 1, q - m_pos - 1));
      m_pos = q + 1;
      return e;
    }
    if (m_text.substr(m_pos, 3) == "ARG") {
      m_pos += 3;
      e->op = Expr::Arg;
      return e;
    }
    // Decimal, or hexadecimal after 0x; "0x1F" gives 31, while "12a" stops at 'a' and ParseAll
    // then fails on the trailing text.
    if (c >= '0' && c <= '9') {
      size_t start = m_pos;
      int base = 10;
      if (m_text.substr(m_pos, 2) == "0x" || m_text.substr(m_pos, 2) == "0X") {
        base = 16;
        m_pos += 2;
        start = m_pos;
      }
      uint64_t v = 0;
      while (m_pos < m_text.size() && std::isxdigit(static_cast<unsigned char>(m_text[m_pos]))) {
        char d = m_text[m_pos];
        int dv = d <= '9' ? d - '0' : (std::tolower(d) - 'a' + 10);
        if (dv >= base) break;
        v = v * base + dv;
        ++m_pos;
      }
      // "0x" with no digits after it is rejected here.
      if (m_pos == start) SchemaFail(m_line, "bad number in {" + std::string(m_text) + "}");
      e->op = Expr::Const;
      e->value = static_cast<int64_t>(v);
      return e;
    }
    SchemaFail(m_line, "unexpected '" + std::string(1, c) + "' in {" + std::string(m_text) + "}");
  }

  // Two-character operators are listed before one-character ones, so "<=" is not read as "<"
  // followed by "=".
  bool ParseOp(Expr::Op& op) {
    static const std::pair<const char*, Expr::Op> kOps[] = {
        {"&&", Expr::LogAnd}, {"||", Expr::LogOr}, {"<<", Expr::Shl},   {">>", Expr::Shr},
        {"==", Expr::Eq},     {"!=", Expr::Ne},    {"<=", Expr::Le},    {">=", Expr::Ge},
        {"<", Expr::Lt},      {">", Expr::Gt},     {"+", Expr::Add},    {"-", Expr::Sub},
        {"*", Expr::Mul},     {"/", Expr::Div},    {"&", Expr::BitAnd}, {"|", Expr::BitOr}};
    for (auto& [tok, o] : kOps) {
      if (Eat(tok)) {
        op = o;
        return true;
      }
    }
    return false;
  }

  // Nested binary operations are parenthesised, so one level holds at most one operator.
  std::unique_ptr<Expr> ParseBinary() {
    auto left = ParsePrimary();
    Expr::Op op;
    if (!ParseOp(op)) return left;
    auto e = std::make_unique<Expr>();
    e->op = op;
    e->a = std::move(left);
    e->b = ParsePrimary();
    Expr::Op again;
    // Probes for a second operator, then restores the position so the spaces Eat skipped are left
    // for the caller.
    size_t save = m_pos;
    if (ParseOp(again)) SchemaFail(m_line, "unparenthesised operator chain in {" + std::string(m_text) + "}");
    m_pos = save;
    return e;
  }

  std::string_view m_text;
  size_t m_pos = 0;
  int m_line;
};

// ---- line tokens: words, "quoted names" and {expressions}

struct Token {
  enum Kind { Word, Quoted, Braced } kind;
  std::string text;
};

// Quoted names and braced expressions run to the next closing character, with no escapes or
// nesting; other words end at a space, tab or carriage return.
std::vector<Token> Tokenize(std::string_view line, int lineNo) {
  std::vector<Token> out;
  size_t p = 0;
  while (p < line.size()) {
    char c = line[p];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++p;
      continue;
    }
    if (c == '"') {
      size_t q = line.find('"', p + 1);
      if (q == std::string_view::npos) SchemaFail(lineNo, "unterminated name");
      out.push_back({Token::Quoted, std::string(line.substr(p + 1, q - p - 1))});
      p = q + 1;
    } else if (c == '{') {
      size_t q = line.find('}', p + 1);
      if (q == std::string_view::npos) SchemaFail(lineNo, "unterminated expression");
      out.push_back({Token::Braced, std::string(line.substr(p + 1, q - p - 1))});
      p = q + 1;
    } else {
      size_t q = p;
      while (q < line.size() && line[q] != ' ' && line[q] != '\t' && line[q] != '\r') ++q;
      out.push_back({Token::Word, std::string(line.substr(p, q - p))});
      p = q;
    }
  }
  return out;
}

// Collects every name node so Resolve can store each one's value slot in the tree.
void CollectNames(const Expr* e, std::vector<Expr*>& out) {
  if (!e) return;
  if (e->op == Expr::Name) out.push_back(const_cast<Expr*>(e));
  CollectNames(e->a.get(), out);
  CollectNames(e->b.get(), out);
}

// Float counts as a number here; Resolve separately refuses floats as expression values.
bool IsNumberKind(Kind k) {
  return k == Kind::UInt || k == Kind::Int || k == Kind::Float || k == Kind::Bool || k == Kind::Char ||
         k == Kind::NormByte;
}

}  // namespace

bool Expr::UsesNames() const {
  return op == Name || (a && a->UsesNames()) || (b && b->UsesNames());
}
bool Expr::UsesArg() const {
  return op == Arg || (a && a->UsesArg()) || (b && b->UsesArg());
}

// Name nodes read vals[slot], and 0 when no slot was assigned; with vals null an expression must
// contain no names, which holds for packable types because ComputeLayout marks any name-using type
// as not packable.
int64_t Eval(const Expr& e, const int64_t* vals, int64_t arg) {
  switch (e.op) {
    case Expr::Const:
      return e.value;
    case Expr::Name:
      return e.slot >= 0 ? vals[e.slot] : 0;
    case Expr::Arg:
      return arg;
    case Expr::Not:
      return Eval(*e.a, vals, arg) == 0;
    case Expr::Neg:
      // Negating through unsigned wraps instead of overflowing, so the most negative value stays
      // as it is.
      return static_cast<int64_t>(0ull - static_cast<uint64_t>(Eval(*e.a, vals, arg)));
    default:
      break;
  }
  int64_t x = Eval(*e.a, vals, arg);
  // && and || do not evaluate the right side when the left decides, and give 0 or 1.
  if (e.op == Expr::LogAnd && x == 0) return 0;
  if (e.op == Expr::LogOr && x != 0) return 1;
  int64_t y = Eval(*e.b, vals, arg);
  // Add, subtract and multiply work on unsigned copies so overflow wraps modulo 2^64.
  uint64_t ux = static_cast<uint64_t>(x), uy = static_cast<uint64_t>(y);
  switch (e.op) {
    case Expr::Add:
      return static_cast<int64_t>(ux + uy);
    case Expr::Sub:
      return static_cast<int64_t>(ux - uy);
    case Expr::Mul:
      return static_cast<int64_t>(ux * uy);
    case Expr::Div:
      // Division by zero and INT64_MIN / -1, the one quotient that cannot be represented, throw
      // EvalError.
      if (y == 0 || (y == -1 && x == INT64_MIN)) throw EvalError{};
      return x / y;
    case Expr::BitAnd:
      return x & y;
    case Expr::BitOr:
      return x | y;
    case Expr::Shl:
      // Shifts by a negative count or 64 and more give 0 to the left and keep only the sign to the
      // right, so -8 >> 70 is -1.
      return (y < 0 || y >= 64) ? 0 : static_cast<int64_t>(ux << y);
    case Expr::Shr:
      return (y < 0 || y >= 64) ? (x < 0 ? -1 : 0) : (x >> y);
    case Expr::Eq:
      return x == y;
    case Expr::Ne:
      return x != y;
    case Expr::Lt:
      return x < y;
    case Expr::Le:
      return x <= y;
    case Expr::Gt:
      return x > y;
    case Expr::Ge:
      return x >= y;
    // Reaching here, the left side did not decide, so the result is the right side's truth.
    case Expr::LogAnd:
      return y != 0;
    case Expr::LogOr:
      return y != 0;
    default:
      return 0;
  }
}

namespace {
// Sums each present field's bytes: count times element size, where count is len * width and a
// nested struct's size comes from its own arg; a u16 field with len {3} width {2} adds 12.
// Negative counts, counts past 32 bits and totals past 32 bits throw EvalError.
uint32_t WalkPackedSize(const CompoundDef& def, int64_t arg) {
  uint64_t total = 0;
  for (const FieldDef& f : def.fields) {
    // vals is null because this is only reached for packable types, whose expressions use no
    // names.
    if (f.cond && Eval(*f.cond, nullptr, arg) == 0) continue;
    uint64_t n = 1;
    if (f.len) {
      int64_t l = Eval(*f.len, nullptr, arg);
      int64_t w = f.width ? Eval(*f.width, nullptr, arg) : 1;
      if (l < 0 || w < 0 || l > 0xFFFFFFFF || w > 0xFFFFFFFF) throw EvalError{};
      n = static_cast<uint64_t>(l) * static_cast<uint64_t>(w);
    }
    int64_t a = f.arg ? Eval(*f.arg, nullptr, arg) : 0;
    uint64_t es = f.basic ? f.basic->size : PackedSize(*f.compound, a);
    total += n * es;
    if (total > 0xFFFFFFFF) throw EvalError{};
  }
  return static_cast<uint32_t>(total);
}
}  // namespace

uint32_t PackedSize(const CompoundDef& def, int64_t arg) {
  // Types whose size does not depend on the argument use the size computed once in ComputeLayout.
  return def.argDependent ? WalkPackedSize(def, arg) : def.constSize;
}

// Linear search returning the first field with the name, or -1.
int CompoundDef::FieldIndex(std::string_view name) const {
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i].name == name) return static_cast<int>(i);
  return -1;
}

const CompoundDef* Schema::Find(std::string_view name) const {
  auto it = m_compounds.find(name);
  return it == m_compounds.end() ? nullptr : it->second.get();
}

// Like Find, but a struct of that name gives null.
const CompoundDef* Schema::Block(std::string_view name) const {
  const CompoundDef* d = Find(name);
  return d && d->isBlock ? d : nullptr;
}

class SchemaParser {
 public:
  // Line parsing must finish before Resolve, since fields may name types and parents declared
  // later.
  static std::unique_ptr<Schema> Run(std::string_view text) {
    auto s = std::make_unique<Schema>();
    SchemaParser p{*s};
    p.ParseLines(text);
    p.Resolve();
    return s;
  }

 private:
  explicit SchemaParser(Schema& s) : m_schema(s) {}

  // A field's type name and widths name wait here until every type is known; the list runs
  // parallel to the compound's fields.
  struct PendingField {
    std::string typeName;
    std::string widthsName;
    int line;
  };

  // `cur` is the open struct or block; field lines attach to it and end closes it, and nesting is
  // refused.
  void ParseLines(std::string_view text) {
    CompoundDef* cur = nullptr;
    int lineNo = 0;
    size_t pos = 0;
    while (pos < text.size()) {
      size_t nl = text.find('\n', pos);
      if (nl == std::string_view::npos) nl = text.size();
      std::string_view line = text.substr(pos, nl - pos);
      pos = nl + 1;
      ++lineNo;
      size_t first = line.find_first_not_of(" \t\r");
      if (first == std::string_view::npos || line[first] == '#') continue;
      std::vector<Token> t = Tokenize(line, lineNo);
      // The line has a character outside " \t\r" that is not '#', and Tokenize skips the same
      // three, so t[0] exists.
      const std::string& kw = t[0].text;
      auto need = [&](size_t n) {
        if (t.size() < n) SchemaFail(lineNo, "too few tokens");
      };
      if (kw == "nifversion") {
        need(4);
        m_schema.version = ParseVersion(t[1].text, lineNo);
        // std::stoul throws std::invalid_argument on text that is not a number.
        m_schema.userVersion = static_cast<uint32_t>(std::stoul(t[2].text));
        m_schema.bsVersion = static_cast<uint32_t>(std::stoul(t[3].text));
      } else if (kw == "basic") {
        need(4);
        BasicDef b;
        b.name = t[1].text;
        b.size = static_cast<uint32_t>(std::stoul(t[2].text));
        b.kind = ParseKind(t[3].text, lineNo);
        // A later basic line with the same name replaces the earlier one.
        m_schema.m_basics[b.name] = b;
      } else if (kw == "enum") {
        need(3);
        // An enum is stored as the name of its basic type and resolved through FindBasic.
        m_schema.m_enums[t[1].text] = t[2].text;
      } else if (kw == "option" || kw == "from") {
        // Option names and field origins are documentation only.
      } else if (kw == "struct" || kw == "block") {
        need(2);
        if (cur) SchemaFail(lineNo, "missing end");
        auto c = std::make_unique<CompoundDef>();
        c->SetName(t[1].text);
        c->isBlock = kw == "block";
        // Attributes: arg, size N, ": Parent", abstract and compat; any other word fails.
        for (size_t i = 2; i < t.size(); ++i) {
          const std::string& w = t[i].text;
          if (w == "arg")
            c->takesArg = true;
          else if (w == "size" && i + 1 < t.size())
            c->declaredSize = std::stoi(t[++i].text);
          else if (w == ":" && i + 1 < t.size())
            m_parentNames[c.get()] = t[++i].text;
          else if (w == "abstract")
            c->abstract = true;
          else if (w == "compat")
            c->compat = true;
          else
            SchemaFail(lineNo, "unknown attribute " + w);
        }
        cur = c.get();
        // Type names are unique across structs and blocks.
        if (m_schema.m_compounds.count(c->Name())) SchemaFail(lineNo, "duplicate type " + c->Name());
        m_order.push_back(cur);
        m_schema.m_compounds[c->Name()] = std::move(c);
      } else if (kw == "field") {
        need(3);
        if (!cur) SchemaFail(lineNo, "field outside struct or block");
        FieldDef f;
        PendingField pf{t[1].text, "", lineNo};
        // The second token must be a quoted name; each later attribute except ref/ptr and str
        // takes one braced expression.
        if (t[2].kind != Token::Quoted) SchemaFail(lineNo, "field name must be quoted");
        f.name = t[2].text;
        for (size_t i = 3; i < t.size(); ++i) {
          const std::string& w = t[i].text;
          auto expr = [&]() {
            if (i + 1 >= t.size() || t[i + 1].kind != Token::Braced) SchemaFail(lineNo, w + " needs {E}");
            return ExprParser(t[++i].text, lineNo).ParseAll();
          };
          if (w == "len")
            f.len = expr();
          else if (w == "width")
            f.width = expr();
          else if (w == "widths") {
            auto e = expr();
            if (e->op != Expr::Name) SchemaFail(lineNo, "widths must name a field");
            pf.widthsName = e->name;
          } else if (w == "if")
            f.cond = expr();
          else if (w == "arg")
            f.arg = expr();
          else if ((w == "ref" || w == "ptr") && i + 1 < t.size())
            f.target = t[++i].text;
          else if (w == "str")
            f.isStr = true;
          else
            SchemaFail(lineNo, "unknown field attribute " + w);
        }
        // A width or widths attribute needs a len.
        if ((f.width || !pf.widthsName.empty()) && !f.len) SchemaFail(lineNo, "width without len");
        cur->fields.push_back(std::move(f));
        // Pending entries are pushed in the same order as fields, so Resolve can pair them by
        // index.
        m_pending[cur].push_back(pf);
      } else if (kw == "end") {
        if (!cur) SchemaFail(lineNo, "end without struct or block");
        cur = nullptr;
      } else {
        SchemaFail(lineNo, "unknown statement " + kw);
      }
    }
    if (cur) SchemaFail(lineNo, "missing end at end of text");
    // A version of 0 is read as a missing nifversion line.
    if (m_schema.version == 0) SchemaFail(lineNo, "no nifversion line");
  }

  static uint32_t ParseVersion(const std::string& v, int line) {
    uint32_t out = 0;
    int parts = 0;
    size_t p = 0;
    while (p <= v.size() && parts < 4) {
      size_t q = v.find('.', p);
      if (q == std::string::npos) q = v.size();
      out = (out << 8) | (std::stoul(v.substr(p, q - p)) & 0xFF);
      ++parts;
      p = q + 1;
    }
    if (parts != 4) SchemaFail(line, "bad version " + v);
    return out;
  }

  static Kind ParseKind(const std::string& k, int line) {
    static const std::pair<const char*, Kind> kKinds[] = {
        {"uint", Kind::UInt}, {"int", Kind::Int},   {"float", Kind::Float},
        {"bool", Kind::Bool}, {"char", Kind::Char}, {"normbyte", Kind::NormByte},
        {"ref", Kind::Ref},   {"ptr", Kind::Ptr},   {"strindex", Kind::StrIndex},
        {"line", Kind::Line}};
    for (auto& [n, kind] : kKinds)
      if (k == n) return kind;
    SchemaFail(line, "unknown basic kind " + k);
  }

  // A basic name wins over an enum of the same name; an enum resolves through one step only.
  const BasicDef* FindBasic(const std::string& name) const {
    auto it = m_schema.m_basics.find(name);
    if (it != m_schema.m_basics.end()) return &it->second;
    auto en = m_schema.m_enums.find(name);
    if (en != m_schema.m_enums.end()) {
      auto b = m_schema.m_basics.find(en->second);
      if (b != m_schema.m_basics.end()) return &b->second;
    }
    return nullptr;
  }

  // Works in declaration order; parents are looked up among all types and must be blocks.
  void Resolve() {
    // Types, parents, value slots.
    for (CompoundDef* c : m_order) {
      auto pn = m_parentNames.find(c);
      if (pn != m_parentNames.end()) {
        const CompoundDef* p = m_schema.Block(pn->second);
        if (!p) SchemaFail(0, "unknown parent " + pn->second + " of " + c->Name());
        c->parent = p;
        c->SetBase(p);
      }
      auto& pend = m_pending[c];
      // Each distinct name used in a compound's expressions gets the next slot in order of first
      // use, so len {"Num Verts"} and if {"Num Verts" > 0} share one slot.
      std::map<std::string, int> slots;
      auto slotOf = [&](const std::string& n) {
        auto it = slots.find(n);
        if (it != slots.end()) return it->second;
        int s = static_cast<int>(slots.size());
        slots[n] = s;
        return s;
      };
      for (size_t i = 0; i < c->fields.size(); ++i) {
        FieldDef& f = c->fields[i];
        const PendingField& pf = pend[i];
        f.basic = FindBasic(pf.typeName);
        if (!f.basic) {
          f.compound = m_schema.Find(pf.typeName);
          if (!f.compound || f.compound->isBlock)
            SchemaFail(pf.line, "unknown type " + pf.typeName + " of field " + f.name);
        }
        // Only types declared with arg may be given an argument, and only they may use ARG.
        if (f.arg && f.compound && !f.compound->takesArg)
          SchemaFail(pf.line, "argument given to " + pf.typeName + ", which takes none");
        std::vector<Expr*> names;
        for (const Expr* e : {f.len.get(), f.width.get(), f.cond.get(), f.arg.get()}) CollectNames(e, names);
        for (Expr* e : names) e->slot = slotOf(e->name);
        if (!pf.widthsName.empty()) f.widthsSlot = slotOf(pf.widthsName);
        if ((f.len || f.cond || f.arg || f.width) && !c->takesArg) {
          for (const Expr* e : {f.len.get(), f.width.get(), f.cond.get(), f.arg.get()})
            if (e && e->UsesArg()) SchemaFail(pf.line, "ARG used in " + c->Name() + ", which takes none");
        }
      }
      // A field named by an expression is linked to that name's slot, so its value can fill the
      // slot.
      for (FieldDef& f : c->fields) {
        auto it = slots.find(f.name);
        if (it != slots.end()) f.valueSlot = it->second;
      }
      c->numSlots = static_cast<int>(slots.size());
      if (c->numSlots > kMaxSlots) SchemaFail(0, c->Name() + " has too many named values");
      // Names must refer to numbers (or, for widths, to arrays of numbers).
      for (auto& [name, slot] : slots) {
        for (size_t i = 0; i < c->fields.size(); ++i) {
          const FieldDef& f = c->fields[i];
          if (f.name != name) continue;
          bool widthsUse = false;
          for (const FieldDef& g : c->fields) widthsUse |= g.widthsSlot == slot;
          if (!f.basic || !IsNumberKind(f.basic->kind) || f.basic->kind == Kind::Float)
            SchemaFail(pend[i].line, "expression refers to non-integer field " + name);
          if (f.len && !widthsUse) SchemaFail(pend[i].line, "expression refers to array " + name);
        }
      }
    }
    // Layout for every type comes first, since a field's storage depends on whether its struct is
    // packable.
    for (CompoundDef* c : m_order) ComputeLayout(c);
    for (CompoundDef* c : m_order) {
      for (FieldDef& f : c->fields) {
        if (f.basic) {
          switch (f.basic->kind) {
            case Kind::Ref:
            case Kind::Ptr:
              f.storage = Storage::Link;
              break;
            case Kind::StrIndex:
              f.storage = Storage::Str;
              break;
            case Kind::Line:
              f.storage = Storage::Line;
              break;
            default:
              f.storage = Storage::Plain;
              f.elemSize = f.basic->size;
              break;
          }
          // Links and string indices take four bytes each.
          if ((f.basic->kind == Kind::Ref || f.basic->kind == Kind::Ptr || f.basic->kind == Kind::StrIndex) &&
              f.basic->size != 4)
            SchemaFail(0, "link or string index of size other than 4: " + f.basic->name);
        } else if (f.compound->packable) {
          f.storage = Storage::Plain;
          f.argSized = f.compound->argDependent;
          f.elemSize = f.argSized ? 0 : f.compound->constSize;
        } else {
          f.storage = Storage::Rec;
        }
      }
      // A declared size is checked only for packable types of constant size.
      if (c->declaredSize >= 0 && c->packable && !c->argDependent &&
          static_cast<int>(c->constSize) != c->declaredSize)
        SchemaFail(0, c->Name() + ": computed size " + std::to_string(c->constSize) + " differs from size " +
                          std::to_string(c->declaredSize));
      // Block ids follow declaration order among blocks.
      if (c->isBlock) {
        c->blockId = static_cast<int>(m_schema.m_blocks.size());
        m_schema.m_blocks.push_back(c);
      } else {
        m_schema.m_structs.push_back(c);
      }
    }
  }

  // packable / argDependent / constSize / minSize, with recursion guarded.
  void ComputeLayout(CompoundDef* c) {
    int& st = m_state[c];
    if (st == 2) return;
    if (st == 1) {  // recursive struct: treat as variable layout
      c->packable = false;
      return;
    }
    st = 1;
    bool packable = true, argDep = false;
    uint64_t minSize = 0;
    for (FieldDef& f : c->fields) {
      for (const Expr* e : {f.len.get(), f.width.get(), f.cond.get(), f.arg.get()}) {
        // Expressions that use field values make sizes depend on the data, so the type cannot be
        // packed.
        if (e && e->UsesNames()) packable = false;
        if (e && e->UsesArg()) argDep = true;
      }
      if (f.widthsSlot >= 0) packable = false;
      uint64_t one = 0;
      if (f.basic) {
        // Links, string indices and lines cannot be packed; a line counts one byte toward the
        // minimum size.
        if (!IsNumberKind(f.basic->kind)) packable = false;
        one = f.basic->kind == Kind::Line ? 1 : f.basic->size;
      } else {
        auto* sub = const_cast<CompoundDef*>(f.compound);
        ComputeLayout(sub);
        if (m_state[sub] != 2 || !sub->packable) packable = false;
        if (sub->argDependent) argDep = true;
        one = m_state[sub] == 2 ? sub->minSize : 0;
      }
      // The minimum size counts only fields with neither condition nor length.
      if (!f.cond && !f.len) minSize += one;
    }
    c->packable = packable;
    c->argDependent = packable && argDep;
    c->minSize = static_cast<uint32_t>(minSize);
    st = 2;
    // With no names and no ARG, walking with argument 0 gives the one fixed size.
    if (packable && !c->argDependent) {
      c->constSize = WalkPackedSize(*c, 0);
      c->minSize = c->constSize;
    }
  }

  Schema& m_schema;
  std::vector<CompoundDef*> m_order;
  std::map<const CompoundDef*, std::string> m_parentNames;
  std::map<const CompoundDef*, std::vector<PendingField>> m_pending;
  std::map<const CompoundDef*, int> m_state;
};

std::unique_ptr<Schema> Schema::Parse(std::string_view text) {
  return SchemaParser::Run(text);
}

// Parsed from the embedded text on the first call; a bad schema throws NifError from that call.
const Schema& Schema::Get() {
  static const std::unique_ptr<Schema> s =
      Parse(std::string_view(reinterpret_cast<const char*>(detail::kSchemaText), detail::kSchemaTextSize));
  return *s;
}

}  // namespace schema

// Walks the base chain starting at this type itself, comparing by identity.
bool Type::IsDerivedType(const Type& other) const {
  for (const Type* t = this; t; t = t->m_base)
    if (t == &other) return true;
  return false;
}

bool Type::IsDerivedType(std::string_view name) const {
  for (const Type* t = this; t; t = t->m_base)
    if (t->m_name == name) return true;
  return false;
}

// Only block types are found; a block's CompoundDef serves as its Type.
const Type* Type::Find(std::string_view name) {
  return schema::Schema::Get().Block(name);
}

}  // namespace nif
