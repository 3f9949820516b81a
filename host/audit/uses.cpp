#include "host/audit/uses.h"

#include <algorithm>
#include <optional>
#include <span>

#include "host/audit/names.h"
#include "host/audit/use_search.h"

namespace qvzhost::audit {

namespace {

constexpr std::string_view kModifiers[] = {"Public",   "Private", "Protected", "Global", "Shared",
                                           "Override", "Virtual", "Final",     "Dynamic"};

bool IsModifier(const Token& t) {
  for (auto m : kModifiers)
    if (IsWord(t, m)) return true;
  return false;
}

// Index just past the bracket matching the one at `open`, or the end.
size_t Matching(std::span<const Token> t, size_t open) {
  int depth = 0;
  for (size_t i = open; i < t.size(); ++i) {
    if (IsOp(t[i], "(")) ++depth;
    if (IsOp(t[i], ")") && --depth == 0) return i + 1;
  }
  return t.size();
}

// Top-level pieces of t[from, to) between commas.
std::vector<std::span<const Token>> SplitCommas(std::span<const Token> t, size_t from, size_t to) {
  std::vector<std::span<const Token>> parts;
  int depth = 0;
  size_t start = from;
  for (size_t i = from; i < to; ++i) {
    if (IsOp(t[i], "(")) ++depth;
    if (IsOp(t[i], ")")) --depth;
    if (depth == 0 && IsOp(t[i], ",")) {
      parts.push_back(t.subspan(start, i - start));
      start = i + 1;
    }
  }
  if (to > start) parts.push_back(t.subspan(start, to - start));
  return parts;
}

size_t ArgumentCount(std::span<const Token> t, size_t open) {
  const size_t close = Matching(t, open);
  if (close == open + 2) return 0;  // "()"
  return SplitCommas(t, open + 1, close > open + 1 ? close - 1 : close).size();
}

bool Fits(const Declaration& d, size_t n) { return d.RequiredCount() <= n && n <= d.parameters.size(); }

// Where code is: the item, and what Me and Self stand for.
struct Scope {
  const ItemCode* item = nullptr;
  const ClassInfo* self = nullptr;
  const ClassInfo* super = nullptr;  // for "Super.Constructor"
  NameMap<const ClassInfo*> locals;
};

class Finder {
 public:
  friend ItemDeclarations qvzhost::audit::ReadDeclarations(const ItemCode& item);

  Finder(Host& host, AnswerBook& answers, const std::vector<ItemCode>& items,
         const std::vector<ItemDeclarations>& declarations)
      : answers_(answers), items_(items), declarations_(declarations) {
    for (const ClassInfo* c : host.Classes()) {
      registered_.emplace(c->name, c);
      types_.Add(c->name);
    }
  }

  // The uses of each item, in the items' order: after the declarations, the items are read on the
  // pool's threads, each with a copy of this finder (the answers book serialises the host).
  std::vector<std::vector<Use>> Run(WorkerPool& pool) {
    Declare();
    std::vector<std::vector<Use>> found(items_.size());
    std::vector<std::optional<Finder>> own(pool.Threads());
    pool.ForEach(items_.size(), [&](size_t thread, size_t i) {
      if (!own[thread]) own[thread].emplace(*this);
      Finder& f = *own[thread];
      f.Item(items_[i]);
      found[i] = std::move(f.uses_);
      f.uses_.clear();
      SortByLine(found[i]);
    });
    return found;
  }

  // An item's properties are read before its methods; the report goes by line.
  static void SortByLine(std::vector<Use>& uses) {
    const auto before = [](const Use& a, const Use& b) {
      return a.line != b.line ? a.line < b.line : a.column < b.column;
    };
    if (!std::is_sorted(uses.begin(), uses.end(), before)) std::stable_sort(uses.begin(), uses.end(), before);
  }

 private:
  // What the project declares itself, before any code is read: subclasses, module properties.
  void Declare() {
    DeclareNames();
    for (const auto& m : {&registered_, &subclasses_, &globals_})
      for (const auto& [name, cls] : *m) heads_.insert(name);
    heads_.insert(modules_.begin(), modules_.end());
    for (const std::string& name : heads_) knownHeads_.Add(name);
    for (const char* name : {"Me", "Self", "Super"}) knownHeads_.Add(name);
  }

  void DeclareNames() {
    NameMap<std::string> parents;
    for (size_t i = 0; i < items_.size(); ++i) {
      const std::string& name = items_[i].item->name;
      for (std::string_view parent : declarations_[i].inherits) parents.emplace(name, std::string(parent));
      if (declarations_[i].constructor) ownConstructor_.insert(name);
    }
    // Resolve chains of project classes down to the registered class they extend.
    for (const auto& [name, parent] : parents) {
      std::string at = parent;
      for (int depth = 0; depth < 64; ++depth) {
        if (const ClassInfo* c = Lookup(registered_, at)) {
          subclasses_.emplace(name, c);
          types_.Add(name);
          break;
        }
        auto next = parents.find(at);
        if (next == parents.end()) break;
        at = next->second;
      }
    }
    for (const ItemCode& item : items_) {
      if (!EqualsNoCase(item.item->kind, "Module")) continue;
      modules_.insert(item.item->name);
      for (const Block& b : item.blocks) {
        if (b.kind != Block::Kind::Property && b.kind != Block::Kind::ComputedProperty) continue;
        for (const Statement& s : b.statements) {
          auto [name, type] = PropertyDeclaration(Tokens(item, s));
          if (type == nullptr) continue;
          globals_.emplace(name, type);
          globals_.emplace(item.item->name + "." + name, type);
        }
      }
    }
  }

  // The tokens of a statement; those of a text statement stay valid until the next call.
  std::span<const Token> Tokens(const ItemCode& item, const Statement& s) const { return Tokens(item, s, scratch_); }
  static std::span<const Token> Tokens(const ItemCode& item, const Statement& s, std::vector<Token>& scratch) {
    if (!s.Text()) return {item.tokens.data() + s.first, s.count};
    scratch.clear();
    for (uint32_t i = 0; i < s.lines; ++i) TokenizeLine(item.Line(s.line + i), s.line + i, scratch);
    return scratch;
  }

  // Where a body statement can hold a use at all, from its text: a "." after a name the scope
  // knows (a variable, property or parameter of these types, a class, Me, Self, Super, a module),
  // or "As" or "New" before one of the classes. Most lines have none and are never tokenized;
  // a name inside a string or comment only costs the tokenizing that rules it out.
  static constexpr size_t kNone = std::string_view::npos;
  size_t DotHit(const Scope& scope, size_t from, size_t end) const {
    return FindDotAfterName(scope.item->text, from, end, [&](std::string_view name) { return KnownHead(scope, name); });
  }
  size_t AsNewHit(std::string_view text, size_t from, size_t end) const {
    return FindAsOrNewBeforeType(text, from, end, [&](std::string_view name) { return TypeNamed(name) != nullptr; });
  }

  // A local name a member use may start from.
  void Known(std::string_view name) {
    knownHeads_.Add(name);
    ++namesAdded_;
  }

  bool KnownHead(const Scope& scope, std::string_view name) const {
    if (!knownHeads_.MayHave(name)) return false;
    if (name.size() <= 5 && (EqualsNoCase(name, "Me") || EqualsNoCase(name, "Self") || EqualsNoCase(name, "Super")))
      return true;
    return heads_.count(name) || scope.locals.count(name) || itemVars_.count(name);
  }

  // Whether a method header (its tokens) declares a Constructor.
  static bool DeclaresConstructor(std::span<const Token> t) {
    size_t i = SkipAttributes(t, 0);
    while (i < t.size() && IsModifier(t[i])) ++i;
    return i + 1 < t.size() && (IsWord(t[i], "Sub") || IsWord(t[i], "Function")) &&
           EqualsNoCase(t[i + 1].text, "constructor");
  }

  static size_t SkipAttributes(std::span<const Token> t, size_t i) {
    if (i + 1 < t.size() && IsWord(t[i], "Attributes") && IsOp(t[i + 1], "(")) return Matching(t, i + 1);
    return i;
  }

  const ClassInfo* TypeNamed(std::string_view name) const {
    if (!types_.MayHave(name)) return nullptr;
    if (const ClassInfo* c = Lookup(registered_, name)) return c;
    return Lookup(subclasses_, name);
  }

  // "name As Type = default" of a property block; the type when it is one of the classes.
  std::pair<std::string, const ClassInfo*> PropertyDeclaration(std::span<const Token> t) const {
    size_t i = SkipAttributes(t, 0);
    while (i < t.size() && IsModifier(t[i])) ++i;
    if (i >= t.size() || t[i].kind != Token::Kind::Identifier) return {};
    const std::string name(t[i].text);
    for (size_t k = i + 1; k + 1 < t.size(); ++k) {
      if (IsWord(t[k], "As")) {
        const size_t type = IsWord(t[k + 1], "New") ? k + 2 : k + 1;
        return {name, type < t.size() ? TypeNamed(t[type].text) : nullptr};
      }
    }
    return {name, nullptr};
  }

  void Item(const ItemCode& item) {
    itemVars_.clear();
    const ClassInfo* parent = Lookup(subclasses_, item.item->name);
    for (const Statement& s : item.headerLines) {
      auto t = Tokens(item, s);
      if (t.size() >= 2 && IsWord(t[0], "Inherits") && parent != nullptr) {
        Add(Use::Kind::Subclass, item, s, t[1], parent, "subclass " + item.item->name + " of " + parent->name,
            {RuleId::Subclass, "it inherits the members and events, which are inert here"});
      }
    }
    // Properties of the item are known in all of its code, wherever they are declared.
    for (const Block& b : item.blocks) {
      if (b.kind != Block::Kind::Property && b.kind != Block::Kind::ComputedProperty) continue;
      for (const Statement& s : b.statements) {
        const auto t = Tokens(item, s);
        auto [name, type] = PropertyDeclaration(t);
        if (type == nullptr) continue;
        itemVars_.emplace(name, type);
        knownHeads_.Add(name);
        DeclarationUses(item, s, t, "property " + name);
      }
    }
    // External methods, delegates and event definitions declare their parameters' and result's types.
    for (const Block& b : item.blocks) {
      if (b.kind != Block::Kind::Declaration) continue;
      for (const Statement& s : b.statements) {
        const auto t = Tokens(item, s);
        DeclarationUses(item, s, t, DeclaredName(t));
      }
    }
    NameMap<const ClassInfo*> controls;
    for (const Control& c : item.controls) {
      const Token& type = item.tokens[c.typeToken];
      if (const ClassInfo* cls = TypeNamed(type.text)) {
        controls.emplace(std::string(item.tokens[c.typeToken + 1].text), cls);
        Statement s{c.typeToken - 1, 3, 0};
        Add(Use::Kind::Declaration, item, s, type, cls, cls->name,
            {RuleId::Declaration,
             "an instance of " + std::string(type.text) + " on the window: created with the window"});
      }
    }
    for (const auto& [name, cls] : controls) {
      itemVars_.emplace(name, cls);
      knownHeads_.Add(name);
    }
    for (const Block& b : item.blocks) {
      if (!b.Code() || b.statements.empty()) continue;
      Scope scope;
      scope.item = &item;
      scope.self = parent;
      scope.super = parent;
      if (!b.control.empty()) scope.self = Lookup(controls, b.control);
      Header(scope, b);
      for (size_t i = 1; i < b.statements.size(); ++i) Body(scope, b.statements[i]);
      BodyText(scope, b);
    }
  }

  // The body lines of a block, continuation lines joined, each under its #If state.
  //
  // Lines that cannot hold a use are passed over in bulk: from the next statement on, the first
  // place where one may (see DotHit and AsNewHit) is searched in the text, and only the statement
  // around it is looked at. Statements before it hold none, with the names known now; only a
  // statement looked at adds names.
  void BodyText(Scope& scope, const Block& b) {
    if (b.bodyFirst == 0) return;
    const ItemCode& item = *scope.item;
    const std::string_view text = item.text;
    const auto offset = [&](std::string_view line) { return static_cast<size_t>(line.data() - text.data()); };
    const std::string_view lastLine = item.Line(b.bodyLast);
    const size_t end = offset(lastLine) + lastLine.size();
    size_t state = 0;
    size_t dot = 0, asNew = 0;  // the next hits found, valid from where they were searched
    size_t dotFrom = kNone, asNewFrom = kNone;
    uint64_t dotNames = 0;  // names added when `dot` was searched
    for (uint32_t line = b.bodyFirst; line <= b.bodyLast;) {
      const size_t from = item.lineStarts[line - 1];
      if (dotFrom == kNone || dotFrom > from || (dot != kNone && dot < from) || dotNames != namesAdded_) {
        dot = DotHit(scope, from, end);
        dotFrom = from;
        dotNames = namesAdded_;
      }
      if (asNewFrom == kNone || asNewFrom > from || (asNew != kNone && asNew < from)) {
        asNew = AsNewHit(text, from, dot == kNone ? end : dot);
        asNewFrom = from;
        if (asNew == kNone && dot != kNone) asNewFrom = kNone;  // searched only up to the dot
      }
      const size_t hit = std::min(dot, asNew);
      if (hit == kNone) return;
      // The line of the hit, and the statement it belongs to: a run of lines ending in "_" before
      // it joins it to the first of them that is no directive.
      const auto upper = std::upper_bound(item.lineStarts.begin() + line, item.lineStarts.begin() + b.bodyLast,
                                          static_cast<uint32_t>(hit));
      const uint32_t hitLine = static_cast<uint32_t>(upper - item.lineStarts.begin());
      uint32_t first = hitLine;
      while (first > line && Continues(item.Line(first - 1), first - 1)) --first;
      while (first < hitLine && DirectiveOrBlank(item.Line(first))) ++first;
      if (DirectiveOrBlank(item.Line(first))) {  // a directive line of its own
        OneLineIf(scope, b, hitLine);
        line = hitLine + 1;
        continue;
      }
      // Its lines are tokenized as they are joined: a line ending in "_" goes on in the next.
      std::vector<Token>& tokens = scratch_;
      tokens.clear();
      uint32_t last = first;
      for (;; ++last) {
        const std::string_view text = item.Line(last);
        const bool more = TokenizeLine(text, last, tokens);
        if (last >= b.bodyLast || !more || !EndsInMark(text)) break;
      }
      while (state + 1 < b.states.size() && b.states[state + 1].line <= first) ++state;
      const Statement s{Statement::kText, 0, b.states.empty() ? 0 : b.states[state].state, first, last - first + 1};
      Body(scope, s, tokens);
      line = last + 1;
    }
  }

  // "#If COND Then STATEMENT": the statement, under the state the scanner gave that line.
  void OneLineIf(Scope& scope, const Block& b, uint32_t line) {
    std::vector<Token>& tokens = scratch_;
    tokens.clear();
    TokenizeLine(scope.item->Line(line), line, tokens);
    if (tokens.empty() || tokens[0].kind != Token::Kind::Directive || !EqualsNoCase(tokens[0].text, "#If")) return;
    size_t then = 1;
    while (then < tokens.size() && !IsWord(tokens[then], "Then")) ++then;
    if (then + 1 >= tokens.size()) return;
    uint32_t state = 0;
    for (const Block::StateFrom& f : b.states)
      if (f.line <= line) state = f.state;
    const Statement s{Statement::kText, 0, state, line, 1};
    Body(scope, s, std::span<const Token>(tokens).subspan(then + 1));
  }

  static bool DirectiveOrBlank(std::string_view line) {
    const size_t start = FirstNonBlank(line);
    return start == std::string_view::npos || line[start] == '#';
  }

  // Whether a line goes on in the next; only a line ending in "_" is tokenized to tell.
  bool Continues(std::string_view line, uint32_t number) const {
    if (!EndsInMark(line)) return false;
    scratch_.clear();
    return TokenizeLine(line, number, scratch_);
  }
  // Whether the text of a line ends in a "_" of its own.
  static bool EndsInMark(std::string_view line) {
    const size_t last = LastNonBlank(line);
    if (last == std::string_view::npos || line[last] != '_') return false;
    return last == 0 || line[last - 1] == ' ' || line[last - 1] == '\t';
  }

  // The first line of a method or event handler: its parameters, and the event it handles.
  void Header(Scope& scope, const Block& b) {
    const ItemCode& item = *scope.item;
    const Statement& s = b.statements[0];
    auto t = Tokens(item, s);
    size_t i = SkipAttributes(t, 0);
    while (i < t.size() && IsModifier(t[i])) ++i;
    if (i >= t.size()) return;
    if (!(IsWord(t[i], "Sub") || IsWord(t[i], "Function") || IsWord(t[i], "Get") || IsWord(t[i], "Set"))) {
      Body(scope, s);  // a block without a header line
      return;
    }
    if (b.kind == Block::Kind::Event && i + 1 < t.size() && scope.self != nullptr) {
      const Token& name = t[i + 1];
      for (const ClassInfo* c = scope.self; c != nullptr; c = c->superclass) {
        for (const EventInfo& e : c->events) {
          if (!EqualsNoCase(e.declaration.name, name.text)) continue;
          Add(Use::Kind::Event, item, s, name, c, c->name + "." + e.declaration.name + " event handler",
              EventFinding(answers_.Event(*c, e)));
          c = nullptr;
          break;
        }
        if (c == nullptr) break;
      }
    }
    if (i + 2 < t.size() && IsOp(t[i + 2], "(")) {
      const size_t close = Matching(t, i + 2);
      for (auto p : SplitCommas(t, i + 3, close > i + 3 ? close - 1 : close)) Declarators(scope, s, p, true);
      DeclarationUses(item, s, t, "result", close);
    }
  }

  // "external method NAME", "delegate NAME" or "event definition NAME" for a declaration line.
  static std::string DeclaredName(std::span<const Token> t) {
    size_t i = SkipAttributes(t, 0);
    while (i < t.size() && IsModifier(t[i])) ++i;
    std::string what = "declaration";
    if (i < t.size() && IsWord(t[i], "Declare")) what = "external method", ++i;
    if (i < t.size() && IsWord(t[i], "Delegate")) what = "delegate", ++i;
    if (i < t.size() && IsWord(t[i], "Event")) what = "event definition", ++i;
    if (i < t.size() && (IsWord(t[i], "Sub") || IsWord(t[i], "Function"))) ++i;
    if (i < t.size() && t[i].kind == Token::Kind::Identifier) what.append(" ").append(t[i].text);
    return what;
  }

  // "[ByRef] name [()] As [New] Type [= value]": binds the name; `parameter` marks a parameter.
  void Declarators(Scope& scope, const Statement& s, std::span<const Token> p, bool parameter) {
    size_t k = 0;
    static constexpr std::string_view kParameterWords[] = {"ByRef",      "ByVal",   "Optional",
                                                           "ParamArray", "Assigns", "Extends"};
    while (k < p.size() && [&] {
      for (auto w : kParameterWords)
        if (IsWord(p[k], w)) return true;
      return false;
    }())
      ++k;
    if (k >= p.size() || p[k].kind != Token::Kind::Identifier) return;
    const Token& name = p[k];
    for (size_t a = k + 1; a + 1 < p.size(); ++a) {
      if (!IsWord(p[a], "As")) continue;
      const bool isNew = IsWord(p[a + 1], "New");
      const size_t type = isNew ? a + 2 : a + 1;
      if (type >= p.size()) return;
      const ClassInfo* cls = TypeNamed(p[type].text);
      if (cls == nullptr) return;
      scope.locals[std::string(name.text)] = cls;
      Known(name.text);
      if (!isNew) {
        Add(Use::Kind::Declaration, *scope.item, s, p[type], cls,
            std::string(parameter ? "parameter " : "variable ") + std::string(name.text) + " As " +
                std::string(p[type].text),
            {RuleId::Declaration, "declaring it does nothing by itself"});
      }
      return;
    }
  }

  // Types named after "As" in a declaration line (its tokens `t`) from `from` on.
  void DeclarationUses(const ItemCode& item, const Statement& s, std::span<const Token> t, const std::string& what,
                       size_t from = 0) {
    for (size_t k = from; k + 1 < t.size(); ++k) {
      if (!IsWord(t[k], "As") || IsWord(t[k + 1], "New")) continue;
      if (const ClassInfo* cls = TypeNamed(t[k + 1].text)) {
        Add(Use::Kind::Declaration, item, s, t[k + 1], cls, what + " As " + std::string(t[k + 1].text),
            {RuleId::Declaration, "declaring it does nothing by itself"});
      }
    }
  }

  void Body(Scope& scope, const Statement& s) { Body(scope, s, Tokens(*scope.item, s)); }
  // The same with the statement's tokens.
  void Body(Scope& scope, const Statement& s, std::span<const Token> t) {
    if (t.empty()) return;
    size_t i = 0;
    if (IsWord(t[0], "Dim") || IsWord(t[0], "Var") || IsWord(t[0], "Static")) {
      // "Dim a, b As C, d As New C(x)": names wait for their "As".
      std::vector<std::span<const Token>> pending;
      for (auto part : SplitCommas(t, 1, t.size())) {
        bool hasAs = false;
        for (const Token& x : part) hasAs = hasAs || IsWord(x, "As");
        if (!hasAs) {
          pending.push_back(part);
          continue;
        }
        Declarators(scope, s, part, false);
        for (auto n : pending) {
          if (n.empty() || n[0].kind != Token::Kind::Identifier) continue;
          for (size_t a = 0; a + 1 < part.size(); ++a) {
            if (IsWord(part[a], "As") && !IsWord(part[a + 1], "New"))
              if (const ClassInfo* c = TypeNamed(part[a + 1].text)) {
                scope.locals[std::string(n[0].text)] = c;
                Known(n[0].text);
              }
          }
        }
        pending.clear();
      }
      i = 1;
    }
    const bool handler = IsWord(t[0], "AddHandler") || IsWord(t[0], "RemoveHandler");
    for (; i < t.size(); ++i) {
      const Token& x = t[i];
      if (x.kind != Token::Kind::Identifier) continue;
      if (IsWord(x, "New") && i + 1 < t.size()) {
        New(scope, s, t, i + 1);
        ++i;
        continue;
      }
      if (i > 0 && IsOp(t[i - 1], ".")) continue;  // not the head of a chain
      if (i + 2 >= t.size() || !IsOp(t[i + 1], ".")) continue;
      Chain(scope, s, t, i, handler && i == 1);
    }
  }

  void New(Scope& scope, const Statement& s, std::span<const Token> t, size_t at) {
    const Token& type = t[at];
    if (at + 1 < t.size() && IsOp(t[at + 1], ".")) return;
    const ClassInfo* cls = TypeNamed(type.text);
    if (cls == nullptr) return;
    const bool project = Lookup(registered_, type.text) == nullptr;
    if (project && ownConstructor_.count(std::string(type.text))) return;  // its Constructor says what happens
    const size_t n = at + 1 < t.size() && IsOp(t[at + 1], "(") ? ArgumentCount(t, at + 1) : 0;
    Constructors(*scope.item, s, type, *cls, n, project ? " inherited by " + std::string(type.text) : "");
  }

  void Constructors(const ItemCode& item, const Statement& s, const Token& at, const ClassInfo& cls, size_t n,
                    const std::string& shown) {
    std::vector<const MethodInfo*> fit, all;
    for (const MethodInfo& m : cls.methods) {
      if (!m.IsConstructor()) continue;
      all.push_back(&m);
      if (Fits(m.declaration, n)) fit.push_back(&m);
    }
    if (all.empty()) {
      Add(Use::Kind::Constructor, item, s, at, &cls, cls.name + ".Constructor" + shown,
          {RuleId::InertObject, "creates an inert object"});
      return;
    }
    if (fit.empty()) fit = all;
    std::string subject = cls.name + ".Constructor";
    subject +=
        fit.size() == 1 ? XojoParameters(fit[0]->declaration) : " (" + std::to_string(fit.size()) + " overloads fit)";
    subject += shown;
    const Overloads words =
        FindingFor(fit, "constructors", [&](const MethodInfo& m) { return answers_.Constructor(cls, m); });
    Add(Use::Kind::Constructor, item, s, at, &cls, subject, words.finding);
  }

  // What the overloads that fit (at least one) do: their effects when they all do the same, else
  // each one's signature and words.
  struct Overloads {
    Finding finding;
    std::vector<Effect> effects;  // when they agree
    bool agree = true;
  };
  template <typename Answer>
  static Overloads FindingFor(const std::vector<const MethodInfo*>& fit, const char* overloads, const Answer& answer) {
    std::vector<std::vector<Effect>> each;
    each.reserve(fit.size());
    for (const MethodInfo* m : fit) each.push_back(answer(*m));
    if (std::all_of(each.begin(), each.end(), [&](const std::vector<Effect>& a) { return a == each[0]; }))
      return {{RuleFor(each[0]), Words(each[0])}, each[0], true};
    std::string words = "the arguments do not tell which of " + std::to_string(fit.size()) + " " + overloads + ": ";
    for (size_t k = 0; k < fit.size(); ++k)
      words += (k ? "; " : "") + XojoParameters(fit[k]->declaration) + " " + Words(each[k]);
    return {{RuleForOverloads(each), std::move(words)}, {}, false};
  }

  static std::string Words(const std::vector<Effect>& effects) {
    return effects.empty() ? "gives no answer" : PlainWords(effects);
  }
  static Finding EventFinding(const std::vector<Effect>& effects) {
    return {RuleFor(effects), "this event " + Words(effects) + " on Windows and Linux"};
  }
  static Finding MemberFinding(const std::vector<Effect>& effects) { return {RuleFor(effects), Words(effects)}; }

  // "head.member..." where the head is a known name, a registered class or a project subclass.
  void Chain(Scope& scope, const Statement& s, std::span<const Token> t, size_t head, bool handler) {
    const Token& h = t[head];
    const ClassInfo* cls = nullptr;
    bool shared = false;
    size_t member = head + 2;
    if (IsWord(h, "Me") || IsWord(h, "Self")) {
      cls = scope.self;
    } else if (IsWord(h, "Super")) {
      cls = scope.super;
      if (cls != nullptr && IsWord(t[member], "Constructor")) {
        const size_t n = member + 1 < t.size() && IsOp(t[member + 1], "(") ? ArgumentCount(t, member + 1) : 0;
        Constructors(*scope.item, s, t[member], *cls, n, " through Super.Constructor");
        return;
      }
    } else if ((cls = Lookup(scope.locals, h.text)) != nullptr || (cls = Lookup(itemVars_, h.text)) != nullptr ||
               (cls = Lookup(globals_, h.text)) != nullptr) {
    } else if ((cls = TypeNamed(h.text)) != nullptr) {
      shared = true;
    } else if (modules_.count(std::string(h.text)) && member < t.size()) {
      cls = Lookup(globals_, std::string(h.text) + "." + std::string(t[member].text));
      member += 2;
    }
    if (cls == nullptr || member >= t.size()) return;
    std::string nilSource;
    for (; member < t.size() && t[member].kind == Token::Kind::Identifier; member += 2) {
      const ClassInfo* next = Member(scope, s, t, member, *cls, shared, handler, nilSource);
      if (next == nullptr || member + 2 >= t.size() || !IsOp(t[member + 1], ".")) return;
      cls = next;
      shared = false;
    }
  }

  // One member use; gives the class of its result when the result is an object of these classes,
  // with `nilSource` saying which member gave nil.
  const ClassInfo* Member(Scope& scope, const Statement& s, std::span<const Token> t, size_t at, const ClassInfo& cls,
                          bool shared, bool handler, std::string& nilSource) {
    const Token& name = t[at];
    const ItemCode& item = *scope.item;
    const bool call = at + 1 < t.size() && IsOp(t[at + 1], "(");
    const bool statementStart = at == 2;
    const bool assigned = statementStart && at + 1 < t.size() && IsOp(t[at + 1], "=");
    size_t n = call ? ArgumentCount(t, at + 1) : 0;
    if (!call && statementStart && !assigned && at + 1 < t.size())
      n = SplitCommas(t, at + 1, t.size()).size();  // "c.setURL url" calls without brackets
    auto report = [&](const ClassInfo& owner, const std::string& subject, Finding finding) {
      if (!nilSource.empty()) {
        Add(Use::Kind::NilObject, item, s, name, &owner, subject,
            {RuleId::NilResult, "raises NilObjectException: the object is Nil, because " + nilSource});
        return;
      }
      Add(Use::Kind::Member, item, s, name, &owner, subject, std::move(finding));
    };
    for (const ClassInfo* c = &cls; c != nullptr; c = c->superclass) {
      const std::string prefix = c->name + "." + std::string(name.text);
      if (handler) {
        for (const EventInfo& e : c->events)
          if (EqualsNoCase(e.declaration.name, name.text)) {
            Add(Use::Kind::Event, item, s, name, c, c->name + "." + e.declaration.name + " event handler",
                EventFinding(answers_.Event(*c, e)));
            return nullptr;
          }
      }
      for (const ConstantInfo& k : c->constants) {
        if (EqualsNoCase(k.constant.name, name.text)) {
          const std::vector<Effect> effects = answers_.Constant(*c, k);
          report(*c, prefix, {RuleFor(effects), "is " + Words(effects) + ", as on every platform"});
          return nullptr;
        }
      }
      auto properties = [&](const std::vector<PropertyInfo>& list) -> const PropertyInfo* {
        for (const PropertyInfo& p : list)
          if (EqualsNoCase(p.name, name.text)) return &p;
        return nullptr;
      };
      const PropertyInfo* p = properties(c->sharedProperties);
      if (p == nullptr && !shared) p = properties(c->properties);
      if (p != nullptr) {
        const std::vector<Effect> effects = answers_.Property(*c, *p);
        report(*c, prefix + (assigned ? " = …" : ""), MemberFinding(effects));
        return Continue(p->type, effects, prefix, nilSource);
      }
      std::vector<const MethodInfo*> fit, all;
      auto methods = [&](const std::vector<MethodInfo>& list) {
        for (const MethodInfo& m : list) {
          if (m.IsConstructor() || !EqualsNoCase(m.declaration.name, name.text)) continue;
          if (assigned && m.assignRoutine == 0) continue;
          all.push_back(&m);
          if (assigned || Fits(m.declaration, n)) fit.push_back(&m);
        }
      };
      methods(c->sharedMethods);
      if (!shared) methods(c->methods);
      if (all.empty()) continue;
      if (fit.empty()) fit = all;
      if (assigned) {
        report(*c, prefix + " = …", MemberFinding(answers_.Method(*c, *fit[0])));
        return nullptr;
      }
      const Overloads words = FindingFor(fit, "overloads", [&](const MethodInfo& m) { return answers_.Method(*c, m); });
      std::string subject = prefix;
      if (fit.size() > 1)
        subject += " (" + std::to_string(fit.size()) + " overloads fit)";
      else if (!fit[0]->declaration.parameters.empty())
        subject += XojoParameters(fit[0]->declaration);
      report(*c, subject, words.finding);
      if (words.agree && fit[0]->declaration.result)
        return Continue(*fit[0]->declaration.result, words.effects, prefix, nilSource);
      return nullptr;
    }
    return nullptr;  // a member the project's own subclass adds, or a misspelling the compiler reports
  }

  // The class of a result that is one of the registered classes; a result that is Nil makes the
  // next member use raise.
  const ClassInfo* Continue(const TypeRef& type, const std::vector<Effect>& effects, const std::string& what,
                            std::string& nilSource) {
    const ClassInfo* next = Lookup(registered_, type.name);
    const bool nil = !effects.empty() && effects.front().kind == Effect::Kind::Returns && effects.front().nil &&
                     effects.front().when == Effect::When::Always;
    if (next != nullptr && nil && nilSource.empty()) nilSource = what + " returns Nil";
    return next;
  }

  void Add(Use::Kind kind, const ItemCode& item, const Statement& s, const Token& at, const ClassInfo* cls,
           std::string subject, Finding finding) {
    const CompileState& state = item.states[s.state];
    Use u;
    u.kind = kind;
    u.item = &item;
    u.line = at.line;
    u.column = at.column;
    u.endColumn = at.column;
    for (unsigned char c : at.text) u.endColumn += (c & 0xC0) != 0x80;
    u.className = cls->name;
    u.subject = std::move(subject);
    u.finding = std::move(finding.words);
    u.rule = finding.rule;
    u.severity = RuleOf(u.rule).level;
    u.suggestion = RuleOf(u.rule).suggestion;
    u.targets = state.targets;
    u.platforms = TargetNames(state.targets, Tri::True);
    if (state.targets.Any(Tri::True)) {
      u.compiled = Compiled::Yes;
    } else if (state.targets.All(Tri::False)) {
      u.compiled = Compiled::Guarded;
    } else {
      u.compiled = Compiled::Undecided;
    }
    if (u.compiled != Compiled::Guarded) u.undecided = item.Undecided(s.state);
    uses_.push_back(std::move(u));
  }

  AnswerBook& answers_;
  const std::vector<ItemCode>& items_;
  const std::vector<ItemDeclarations>& declarations_;
  NameMap<const ClassInfo*> registered_, subclasses_, globals_, itemVars_;
  NameSet ownConstructor_, modules_;
  NameSet heads_;  // names a member use may start from anywhere: classes, subclasses, globals, modules
  // Filters before the lookups: the names of types, and those a member use may start from
  // (heads_, Me, Self, Super and every local and item variable seen so far).
  NameFilter types_, knownHeads_;
  uint64_t namesAdded_ = 0;  // local names known so far
  std::vector<Use> uses_;
  mutable std::vector<Token> scratch_;
};

}  // namespace

ItemDeclarations ReadDeclarations(const ItemCode& item) {
  ItemDeclarations d;
  std::vector<Token> scratch;
  for (const Statement& s : item.headerLines) {
    auto t = Finder::Tokens(item, s, scratch);
    if (t.size() >= 2 && IsWord(t[0], "Inherits")) d.inherits.push_back(t[1].text);
  }
  // Only a header that spells "Constructor" can declare one.
  const auto mentions = [&](const Statement& s) {
    for (uint32_t i = 0; i < s.lines; ++i) {
      const std::string_view line = item.Line(s.line + i);
      for (size_t at = 0; at + 11 <= line.size(); ++at)
        if ((line[at] | 0x20) == 'c' && EqualsNoCase(line.substr(at, 11), "constructor")) return true;
    }
    return false;
  };
  for (const Block& b : item.blocks) {
    if (b.kind == Block::Kind::Method && !b.statements.empty() && mentions(b.statements[0]) &&
        Finder::DeclaresConstructor(Finder::Tokens(item, b.statements[0], scratch))) {
      d.constructor = true;
      break;
    }
  }
  return d;
}

std::vector<std::vector<Use>> FindUses(Host& host, AnswerBook& answers, const std::vector<ItemCode>& items,
                                       const std::vector<ItemDeclarations>& declarations, WorkerPool& pool) {
  return Finder(host, answers, items, declarations).Run(pool);
}

}  // namespace qvzhost::audit
