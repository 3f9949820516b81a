/*
 * Decides a condition for each of the four targets as true, false or unknown. Evaluator::Run walks
 * the tokens with one stack of operators and one of values: Operand turns a word or number into a
 * Value, and Apply folds the top operator into the values below it. What does not parse, or rests
 * on something not known here, comes out as unknown rather than as an error. The And, Or and Not
 * of whole Targets work on all four lanes at once in one 32-bit word, and TargetNames reads its
 * text from a table made on first use.
 */
#include "host/audit/condition.h"

#include <array>
#include <cstring>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace qvzhost::audit {

Tri Not(Tri a) { return a == Tri::Unknown ? a : (a == Tri::True ? Tri::False : Tri::True); }
// One False settles it whatever the other side is, so TargetMacOS And DebugBuild is False although
// DebugBuild is Unknown.
Tri And(Tri a, Tri b) {
  if (a == Tri::False || b == Tri::False) return Tri::False;
  return a == Tri::True && b == Tri::True ? Tri::True : Tri::Unknown;
}
// The mirror of And: one True settles it, even beside an Unknown.
Tri Or(Tri a, Tri b) {
  if (a == Tri::True || b == Tri::True) return Tri::True;
  return a == Tri::False && b == Tri::False ? Tri::False : Tri::Unknown;
}

namespace {

// The lanes of a Targets side by side in a word, a byte each (False 0, True 1, Unknown 2): which
// are True, False and Unknown, as the lowest bit of their byte.
static_assert(kTargetCount == 4 && sizeof(Targets) == 4 && static_cast<int>(Tri::True) == 1 &&
              static_cast<int>(Tri::Unknown) == 2);
constexpr uint32_t kLow = 0x01010101u;
struct Bits {
  uint32_t isTrue, isFalse;
  explicit Bits(const Targets& t) {
    uint32_t w;
    std::memcpy(&w, t.on.data(), sizeof w);
    // Of 0, 1 and 2, only 1 has its lowest bit set.
    isTrue = w & kLow;
    // The shift brings the high bit of a 2 down to the lowest place, so that bit ends up set for 1
    // and 2 and clear for 0. What a neighbouring byte shifts in lands on bit 7, which kLow masks
    // away.
    isFalse = ~(w | w >> 1) & kLow;
  }
};
// Lane by lane, for an operation that has no form on the whole word, such as the equality in
// Compare.
template <typename F>
Targets Lanes(Targets a, Targets b, F f) {
  Targets r;
  for (size_t i = 0; i < kTargetCount; ++i) r.on[i] = f(a.on[i], b.on[i]);
  return r;
}

// The two masks must not share a lane. A lane in neither becomes 2, Unknown, by the shift of its
// 1.
Targets FromBits(uint32_t isTrue, uint32_t isFalse) {
  const uint32_t w = isTrue | (~(isTrue | isFalse) & kLow) << 1;
  Targets r;
  std::memcpy(r.on.data(), &w, sizeof w);
  return r;
}

}  // namespace

Targets Not(Targets a) {
  const Bits x(a);
  return FromBits(x.isFalse, x.isTrue);
}
// True And Unknown is in neither mask (1 & 0, 0 | 0), so FromBits makes it Unknown, as the And of
// single values does.
Targets And(Targets a, Targets b) {
  const Bits x(a), y(b);
  return FromBits(x.isTrue & y.isTrue, x.isFalse | y.isFalse);
}
Targets Or(Targets a, Targets b) {
  const Bits x(a), y(b);
  return FromBits(x.isTrue | y.isTrue, x.isFalse & y.isFalse);
}

namespace {

// The system a target is built for: its name's first word ("Windows", "Linux").
std::string_view System(size_t i) { return kTargetNames[i].substr(0, kTargetNames[i].find(' ')); }

// Relies on kTargetNames keeping the targets of a system next to each other. For True, {True,
// False, True, True} gives "Windows x86-64 and Linux": one hit of two names the target, two of two
// name the system.
std::string JoinTargetNames(const Targets& t, Tri v) {
  std::vector<std::string_view> parts;
  for (size_t i = 0; i < kTargetCount;) {
    size_t end = i, hits = 0;  // the system's targets are [i, end)
    for (; end < kTargetCount && System(end) == System(i); ++end) hits += t.on[end] == v ? 1 : 0;
    if (hits == end - i) {
      parts.push_back(System(i));
    } else {
      for (size_t k = i; k < end; ++k)
        if (t.on[k] == v) parts.push_back(kTargetNames[k]);
    }
    i = end;
  }
  std::string s;
  for (size_t i = 0; i < parts.size(); ++i) s.append(i == 0 ? "" : " and ").append(parts[i]);
  return s;
}

}  // namespace

std::string_view TargetNames(const Targets& t, Tri v) {
  // Every answer made once: 3 values for each of the 3^4 ways the targets can be.
  constexpr size_t kWays = 81;
  static_assert(kTargetCount == 4, "kWays is 3 to the number of targets");
  static const std::vector<std::string> kAll = [] {
    std::vector<std::string> all(kWays * 3);
    for (size_t w = 0; w < kWays; ++w) {
      Targets x;
      // The number w is read in base 3 with the first target as its lowest digit.
      for (size_t i = 0, r = w; i < kTargetCount; ++i, r /= 3) x.on[i] = static_cast<Tri>(r % 3);
      for (size_t k = 0; k < 3; ++k) all[w * 3 + k] = JoinTargetNames(x, static_cast<Tri>(k));
    }
    return all;
  }();
  size_t w = 0;
  // Runs from the last target to the first, so that the first is again the lowest digit. {True,
  // True, False, False} gives 1 + 3 = 4, and with True asked for the index is 4 * 3 + 1 = 13,
  // "Windows".
  for (size_t i = kTargetCount; i-- > 0;) w = w * 3 + static_cast<size_t>(t.on[i]);
  return kAll[w * 3 + static_cast<size_t>(v)];
}

// Matches without regard to case. A word not in the list gives Unknown, which leaves TargetDesktop
// and its like undecided rather than false.
ProjectType ProjectTypeFrom(std::string_view v) {
  struct Name {
    std::string_view word;
    ProjectType type;
  };
  static constexpr Name kNames[] = {{"Desktop", ProjectType::Desktop}, {"Console", ProjectType::Console},
                                    {"Service", ProjectType::Console}, {"Web", ProjectType::Web},
                                    {"Web2", ProjectType::Web},        {"iOS", ProjectType::Mobile},
                                    {"Mobile", ProjectType::Mobile},   {"Android", ProjectType::Mobile}};
  for (const Name& n : kNames)
    if (EqualsNoCase(v, n.word)) return n.type;
  return ProjectType::Unknown;
}

namespace {

constexpr Tri T = Tri::True, F = Tri::False, U = Tri::Unknown;

// A condition's operand: a value for each target, a number, or anything else (a string, a
// project constant).
struct Value {
  enum class Kind : uint8_t { Bool, Number, Other };
  Kind kind = Kind::Other;
  Targets bools = kUndecided;
  double number = 0;
  // A number, string or unknown name used as a truth value is undecided, so Not 5 is Unknown on
  // every target.
  Targets AsBool() const { return kind == Kind::Bool ? bools : kUndecided; }
};

Value Bool(Targets t) { return {Value::Kind::Bool, t, 0}; }
Value Uniform(Tri t) { return Bool({{t, t, t, t}}); }

struct Word {
  std::string_view name;
  Targets value;
};
// The target constants whose value the target alone decides, in the order of kTargetNames.
constexpr Word kTargetWords[] = {
    {"TargetWindows", {{T, T, F, F}}},
    {"TargetWin32", {{T, T, F, F}}},
    {"TargetLinux", {{F, F, T, T}}},
    {"TargetMacOS", {{F, F, F, F}}},
    {"TargetMachO", {{F, F, F, F}}},
    {"TargetCocoa", {{F, F, F, F}}},
    {"TargetCarbon", {{F, F, F, F}}},
    {"TargetMacOSClassic", {{F, F, F, F}}},
    {"TargetPPC", {{F, F, F, F}}},
    {"TargetIOS", {{F, F, F, F}}},
    {"TargetAndroid", {{F, F, F, F}}},
    {"TargetMobile", {{F, F, F, F}}},
    {"TargetX86", {{T, F, T, F}}},
    {"TargetARM", {{F, T, F, T}}},
    {"Target64Bit", {{T, T, T, T}}},
    {"Target32Bit", {{F, F, F, F}}},
    {"TargetLittleEndian", {{T, T, T, T}}},
    {"TargetBigEndian", {{F, F, F, F}}},
    {"True", {{T, T, T, T}}},
    {"False", {{F, F, F, F}}},
};
// The rows above give their values by position, so a reordered target list would silently change
// what each word means.
static_assert(kTargetNames[0] == "Windows x86-64" && kTargetNames[1] == "Windows arm64" &&
                  kTargetNames[2] == "Linux x86-64" && kTargetNames[3] == "Linux arm64",
              "kTargetWords follows kTargetNames");

// The words the project type decides.
Targets ProjectWord(std::string_view name, ProjectType type, bool* known) {
  *known = true;
  // A Mobile project answers False to all four words below, while an Unknown type answers Unknown.
  const auto is = [&](ProjectType t) -> Tri {
    if (type == ProjectType::Unknown) return U;
    return type == t ? T : F;
  };
  if (EqualsNoCase(name, "TargetDesktop")) return Uniform(is(ProjectType::Desktop)).bools;
  if (EqualsNoCase(name, "TargetWeb")) return Uniform(is(ProjectType::Web)).bools;
  if (EqualsNoCase(name, "TargetConsole")) return Uniform(is(ProjectType::Console)).bools;
  if (EqualsNoCase(name, "TargetHasGUI")) return Uniform(is(ProjectType::Desktop)).bools;
  // A web app is a Xojo Cloud build only when deployed there, on Linux x86-64.
  if (EqualsNoCase(name, "TargetXojoCloud")) {
    // The other three targets are False whatever the project type. Only the Linux x86-64 lane can
    // stay undecided, for a web project or one of unknown type.
    const Tri linux = type == ProjectType::Web ? U : (type == ProjectType::Unknown ? U : F);
    Targets t = kNowhere;
    t.on[static_cast<size_t>(Target::LinuxX64)] = linux;
    return t;
  }
  *known = false;
  return kUndecided;
}

Value Operand(const XojoToken& t, const ConditionContext& context) {
  if (t.kind == XojoToken::Kind::Number) {
    // Read in the C locale, the whole token or nothing (libc++ has no floating-point from_chars).
    std::istringstream in{std::string(t.text)};
    in.imbue(std::locale::classic());
    double n = 0;
    if (in >> n && in.peek() == std::char_traits<char>::eof()) return {Value::Kind::Number, kUndecided, n};
    // A number not read whole becomes Other, and a comparison with it is then Unknown.
    return {};
  }
  if (t.kind != XojoToken::Kind::Identifier) return {};
  for (const Word& w : kTargetWords)
    if (EqualsNoCase(t.text, w.name)) return Bool(w.value);
  bool known = false;
  const Targets p = ProjectWord(t.text, context.type, &known);
  if (known) return Bool(p);
  if ((EqualsNoCase(t.text, "XojoVersion") || EqualsNoCase(t.text, "RBVersion")) && context.xojoVersion)
    return {Value::Kind::Number, kUndecided, *context.xojoVersion};
  return {};  // DebugBuild, XojoVersion, a project constant
}

enum class Op : uint8_t { Open, Not, And, Or, Xor, Eq, Ne, Lt, Gt, Le, Ge };

// Higher binds tighter. Or and Xor share a level, so they are taken from left to right.
int Precedence(Op op) {
  switch (op) {
    case Op::Open:
      return 0;
    case Op::Or:
    case Op::Xor:
      return 1;
    case Op::And:
      return 2;
    case Op::Not:
      return 3;
    default:
      return 4;  // the comparisons bind tighter than Not: Not XojoVersion >= 2019
  }
}

// Writes `op` only when it returns true.
bool Relation(const XojoToken& t, Op* op) {
  if (t.kind != XojoToken::Kind::Operator) return false;
  static constexpr std::pair<std::string_view, Op> kRelations[] = {{"=", Op::Eq}, {"<>", Op::Ne}, {"<", Op::Lt},
                                                                   {">", Op::Gt}, {"<=", Op::Le}, {">=", Op::Ge}};
  for (const auto& [text, o] : kRelations) {
    if (t.text == text) {
      *op = o;
      return true;
    }
  }
  return false;
}

// Two numbers give one answer for all targets. Two truth values can be compared by = and <> alone,
// lane by lane: TargetWindows = False gives {False, False, True, True}. Other pairs are Unknown.
Value Compare(Op op, const Value& a, const Value& b) {
  if (a.kind == Value::Kind::Number && b.kind == Value::Kind::Number) {
    bool r = false;
    switch (op) {
      case Op::Eq:
        r = a.number == b.number;
        break;
      case Op::Ne:
        r = a.number != b.number;
        break;
      case Op::Lt:
        r = a.number < b.number;
        break;
      case Op::Gt:
        r = a.number > b.number;
        break;
      case Op::Le:
        r = a.number <= b.number;
        break;
      default:
        r = a.number >= b.number;
        break;
    }
    return Uniform(r ? T : F);
  }
  if (a.kind == Value::Kind::Bool && b.kind == Value::Kind::Bool && (op == Op::Eq || op == Op::Ne)) {
    const bool equal = op == Op::Eq;
    return Bool(Lanes(a.bools, b.bools, [equal](Tri x, Tri y) {
      // Two Unknowns are not known to be equal, so this comes before x == y.
      if (x == U || y == U) return U;
      return (x == y) == equal ? T : F;
    }));
  }
  return Uniform(U);
}

// Shunting-yard over the tokens, with explicit stacks: the depth of brackets costs memory in
// proportion, never the call stack.
// A stack that keeps its first N values in place: a condition seldom nests, and is read often.
template <typename T, size_t N>
class ShortStack {
 public:
  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  void push_back(const T& v) {
    if (size_ < N) {
      first_[size_] = v;
    } else {
      more_.push_back(v);
    }
    ++size_;
  }
  void pop_back() {
    // The size drops first: with N = 16, popping the 17th value leaves 16 and shortens more_,
    // while popping the 16th leaves 15 and touches only the count. The stack must not be empty,
    // here or in back().
    if (--size_ >= N) more_.pop_back();
  }
  T& back() { return size_ <= N ? first_[size_ - 1] : more_.back(); }

 private:
  std::array<T, N> first_{};
  std::vector<T> more_;
  size_t size_ = 0;
};

// Serves one Run, as the stacks and ok_ are not reset. It keeps a view of the tokens and a
// reference to the context, which must both outlive it.
class Evaluator {
 public:
  Evaluator(std::span<const XojoToken> t, const ConditionContext& c) : t_(t), context_(c) {}

  // Not TargetWindows Or TargetARM: Not waits until Or, which binds looser, makes Apply turn {T,
  // T, F, F} into {F, F, T, T}. At the end Or joins that with {F, T, F, T} to {F, T, T, T}.
  Targets Run(bool* tooDeep) {
    bool operand = true;  // what comes next: an operand (or a prefix) or an operator
    size_t depth = 0;
    for (const XojoToken& t : t_) {
      Op op{};
      if (operand) {
        if (IsWord(t, "Not")) {
          // A prefix has no left operand, so nothing is folded before it; in Not Not A the inner
          // one is applied first.
          ops_.push_back(Op::Not);
        } else if (IsOp(t, "(")) {
          if (++depth > kMaxConditionDepth) {
            // Set only here and not cleared elsewhere, so the caller starts it at false.
            if (tooDeep != nullptr) *tooDeep = true;
            return kUndecided;
          }
          ops_.push_back(Op::Open);
        } else if (t.kind == XojoToken::Kind::Identifier || t.kind == XojoToken::Kind::Number ||
                   t.kind == XojoToken::Kind::String) {
          values_.push_back(Operand(t, context_));
          operand = false;
        } else {
          return kUndecided;
        }
        continue;
      }
      if (IsOp(t, ")")) {
        while (!ops_.empty() && ops_.back() != Op::Open) Apply();
        if (ops_.empty() || depth == 0) return kUndecided;
        // `operand` stays false, since a closed bracket is itself a finished operand and an
        // operator must follow.
        ops_.pop_back();
        --depth;
      } else if (IsWord(t, "And") || IsWord(t, "Or") || IsWord(t, "Xor") || Relation(t, &op)) {
        if (IsWord(t, "And")) op = Op::And;
        if (IsWord(t, "Or")) op = Op::Or;
        if (IsWord(t, "Xor")) op = Op::Xor;
        while (!ops_.empty() && ops_.back() != Op::Open && Precedence(ops_.back()) >= Precedence(op)) Apply();
        // Operators of equal precedence were folded just before, so A Or B Xor C is (A Or B) Xor
        // C. A Not under a comparison still waits, as 3 is less than 4.
        ops_.push_back(op);
        operand = true;
      } else {
        return kUndecided;
      }
      if (!ok_) return kUndecided;
    }
    // `operand` is still true for an empty condition or one that ends in an operator. With depth 0
    // no Open is left, so the loop that follows meets real operators only.
    if (operand || depth != 0) return kUndecided;
    while (!ops_.empty()) Apply();
    if (!ok_ || values_.size() != 1) return kUndecided;
    return values_.back().AsBool();
  }

 private:
  void Apply() {
    const Op op = ops_.back();
    ops_.pop_back();
    if (op == Op::Not) {
      if (values_.empty()) return void(ok_ = false);
      values_.back() = Bool(Not(values_.back().AsBool()));
      return;
    }
    if (values_.size() < 2) return void(ok_ = false);
    // The top of the stack is the right operand, which matters for < and its like. It is copied
    // before the pop, and the result then replaces the left one in place.
    const Value b = values_.back();
    values_.pop_back();
    Value& a = values_.back();
    switch (op) {
      case Op::And:
        a = Bool(And(a.AsBool(), b.AsBool()));
        break;
      case Op::Or:
        a = Bool(Or(a.AsBool(), b.AsBool()));
        break;
      case Op::Xor: {
        const Targets x = a.AsBool(), y = b.AsBool();
        // An Unknown on either side makes the result Unknown, since neither value of the other
        // side can settle an Xor.
        a = Bool(Or(And(x, Not(y)), And(Not(x), y)));
        break;
      }
      default:
        a = Compare(op, a, b);
        break;
    }
  }

  std::span<const XojoToken> t_;
  const ConditionContext& context_;
  ShortStack<Op, 16> ops_;
  ShortStack<Value, 16> values_;
  bool ok_ = true;
};

}  // namespace

Targets EvaluateCondition(std::span<const XojoToken> tokens, const ConditionContext& context, bool* tooDeep) {
  return Evaluator(tokens, context).Run(tooDeep);
}

}  // namespace qvzhost::audit
