#include "host/audit/condition.h"

namespace qvzhost::audit {

Tri Not(Tri a) { return a == Tri::Unknown ? a : (a == Tri::True ? Tri::False : Tri::True); }
Tri And(Tri a, Tri b) {
  if (a == Tri::False || b == Tri::False) return Tri::False;
  return a == Tri::True && b == Tri::True ? Tri::True : Tri::Unknown;
}
Tri Or(Tri a, Tri b) {
  if (a == Tri::True || b == Tri::True) return Tri::True;
  return a == Tri::False && b == Tri::False ? Tri::False : Tri::Unknown;
}
Targets Not(Targets a) { return {Not(a.windows), Not(a.linux_)}; }
Targets And(Targets a, Targets b) { return {And(a.windows, b.windows), And(a.linux_, b.linux_)}; }
Targets Or(Targets a, Targets b) { return {Or(a.windows, b.windows), Or(a.linux_, b.linux_)}; }

namespace {

constexpr Targets kTrue{Tri::True, Tri::True};
constexpr Targets kFalse{Tri::False, Tri::False};
constexpr Targets kUnknown{Tri::Unknown, Tri::Unknown};

struct Known {
  const char* name;
  Targets value;
};
constexpr Known kKnown[] = {
    {"TargetWindows", {Tri::True, Tri::False}},
    {"TargetWin32", {Tri::True, Tri::False}},
    {"TargetLinux", {Tri::False, Tri::True}},
    {"TargetMacOS", kFalse},
    {"TargetCocoa", kFalse},
    {"TargetCarbon", kFalse},
    {"TargetMachO", kFalse},
    {"TargetMacOSClassic", kFalse},
    {"TargetIOS", kFalse},
    {"TargetAndroid", kFalse},
    {"True", kTrue},
    {"False", kFalse},
};

class Parser {
 public:
  explicit Parser(std::span<const Token> t) : t_(t) {}

  Targets Whole() {
    Targets v = Expression();
    return ok_ && at_ == t_.size() ? v : kUnknown;
  }

 private:
  bool Word(std::string_view w) {
    if (at_ < t_.size() && IsWord(t_[at_], w)) return ++at_, true;
    return false;
  }
  Targets Expression() {
    Targets v = Conjunction();
    for (;;) {
      if (Word("Or")) {
        v = Or(v, Conjunction());
      } else if (Word("Xor")) {
        Targets b = Conjunction();
        v = Or(And(v, Not(b)), And(Not(v), b));
      } else {
        return v;
      }
    }
  }
  Targets Conjunction() {
    Targets v = Negation();
    while (Word("And")) v = And(v, Negation());
    return v;
  }
  Targets Negation() { return Word("Not") ? Not(Negation()) : Comparison(); }
  Targets Comparison() {
    Targets v = Primary();
    static constexpr std::string_view kRelations[] = {"=", "<>", "<", ">", "<=", ">="};
    for (auto r : kRelations) {
      if (at_ < t_.size() && IsOp(t_[at_], r)) {
        ++at_;
        Primary();
        return kUnknown;  // XojoVersion >= 2019.03 and the like
      }
    }
    return v;
  }
  Targets Primary() {
    if (at_ >= t_.size()) return ok_ = false, kUnknown;
    const Token& t = t_[at_++];
    if (IsOp(t, "(")) {
      Targets v = Expression();
      if (at_ < t_.size() && IsOp(t_[at_], ")")) {
        ++at_;
      } else {
        ok_ = false;
      }
      return v;
    }
    if (t.kind == Token::Kind::Identifier) {
      for (const Known& k : kKnown)
        if (EqualsNoCase(t.text, k.name)) return k.value;
      return kUnknown;
    }
    if (t.kind == Token::Kind::Number || t.kind == Token::Kind::String) return kUnknown;
    return ok_ = false, kUnknown;
  }

  std::span<const Token> t_;
  size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace

Targets EvaluateCondition(std::span<const Token> tokens) { return Parser(tokens).Whole(); }

}  // namespace qvzhost::audit
