#include "host/audit/uses.h"

#include <algorithm>
#include <optional>
#include <span>

#include "host/audit/member_lookup.h"
#include "host/audit/names.h"
#include "host/audit/names_in_scope.h"
#include "host/audit/statement_shapes.h"
#include "host/audit/statement_walk.h"
#include "host/audit/use_search.h"
#include "host/audit/use_words.h"

namespace qvzhost::audit {

namespace {

// An item's properties are read before its methods; the report goes by line.
void SortByLine(std::vector<Use>& uses) {
  const auto before = [](const Use& a, const Use& b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
  };
  if (!std::is_sorted(uses.begin(), uses.end(), before)) std::stable_sort(uses.begin(), uses.end(), before);
}

// The uses in one item: the project's tables, and what the item declares itself.
class ItemFinder final : public StatementReader {
 public:
  // `wordsKept`: `words` outlives the uses, which may then view what it holds.
  ItemFinder(const ProjectTables& tables, const AnswerBook& answers, const ItemCode& item, OverloadWords& words,
             bool wordsKept)
      : tables_(tables), answers_(answers), item_(item), names_(tables), words_(words), wordsKept_(wordsKept) {}

  std::vector<Use> Run() {
    Item();
    if (uses_.capacity() > 2 * uses_.size()) uses_.shrink_to_fit();  // no more room kept than growing would
    SortByLine(uses_);
    return std::move(uses_);
  }

 private:
  std::span<const XojoToken> Tokens(const Statement& s) { return StatementTokens(item_, s, scratch_); }

  // Where a body statement can hold a use at all, from its text: a "." after a name the scope
  // knows (a variable, property or parameter of these types, a class, Me, Self, Super, a module),
  // or "As" or "New" before one of the classes. Most lines have none and are never tokenized;
  // a name inside a string or comment only costs the tokenizing that rules it out.
  size_t NextDot(size_t from, size_t end) const override {
    return FindDotAfterName(
        item_.text, from, end, [&](std::string_view name) { return names_.KnownHead(name); },
        [&](char prev, char last) { return names_.MayEndHead(prev, last); });
  }
  size_t NextAsOrNew(size_t from, size_t end) const override {
    return FindAsOrNewBeforeType(
        item_.text, from, end, [&](char first, char second) { return tables_.MayStartType(first, second); },
        [&](std::string_view name) { return tables_.TypeNamed(name) != nullptr; });
  }
  uint64_t NamesKnown() const override { return names_.NamesKnown(); }

  // A property declaration's name and its type, when that is one of the classes.
  std::pair<std::string, const ClassInfo*> Property(std::span<const XojoToken> t) const {
    const PropertyShape p = PropertyDeclaration(t);
    return {std::string(p.name), p.type.empty() ? nullptr : tables_.TypeNamed(p.type)};
  }

  void Item() {
    const ItemCode& item = item_;
    const ClassInfo* parent = tables_.Subclass(item.item->name);
    for (const Statement& s : item.headerLines) {
      auto t = Tokens(s);
      if (t.size() >= 2 && IsWord(t[0], "Inherits") && parent != nullptr) {
        Add(Use::Kind::Subclass, s, t[1], parent, "subclass " + item.item->name + " of " + parent->name,
            RuleId::Subclass, Wording::Kept("it inherits the members and events, which are inert here"));
      }
    }
    // Properties of the item are known in all of its code, wherever they are declared.
    for (const Block& b : item.blocks) {
      if (b.kind != Block::Kind::Property && b.kind != Block::Kind::ComputedProperty) continue;
      for (const Statement& s : b.statements) {
        const auto t = Tokens(s);
        auto [name, type] = Property(t);
        if (type == nullptr) continue;
        names_.AddItemName(name, type);
        DeclarationUses(s, t, "property " + name);
      }
    }
    // External methods, delegates and event definitions declare their parameters' and result's types.
    for (const Block& b : item.blocks) {
      if (b.kind != Block::Kind::Declaration) continue;
      for (const Statement& s : b.statements) {
        const auto t = Tokens(s);
        DeclarationUses(s, t, DeclaredName(t));
      }
    }
    NameMap<const ClassInfo*> controls;
    for (const Control& c : item.controls) {
      const XojoToken& type = item.tokens[c.typeToken];
      if (const ClassInfo* cls = tables_.TypeNamed(type.text)) {
        controls.emplace(std::string(item.tokens[c.typeToken + 1].text), cls);
        Statement s{c.typeToken - 1, 3, 0};
        Add(Use::Kind::Declaration, s, type, cls, cls->name,
            {RuleId::Declaration,
             "an instance of " + std::string(type.text) + " on the window: created with the window"});
      }
    }
    for (const auto& [name, cls] : controls) names_.AddItemName(name, cls);
    for (const Block& b : item.blocks) {
      if (!b.Code() || b.statements.empty()) continue;
      const std::string_view control = item.ControlOf(b);
      names_.StartBlock(control.empty() ? parent : Lookup(controls, control), parent);
      block_ = &b;
      WalkCode(item, b, *this, scratch_);
    }
  }

  // The first line of a method or event handler: its parameters, and the event it handles.
  void Header(const Statement& s, std::span<const XojoToken> t, const HeaderShape& shape) override {
    const size_t i = shape.keyword;
    if (block_->kind == Block::Kind::Event && i + 1 < t.size() && names_.Self() != nullptr) {
      const XojoToken& name = t[i + 1];
      if (const EventMatch e = FindEvent(*names_.Self(), name.text); e.event != nullptr) EventUse(s, name, e);
    }
    if (shape.close != 0) {
      for (auto p : shape.parameters) Declarators(s, p, true);
      DeclarationUses(s, t, "result", shape.close);
    }
  }

  // A parameter or a part of a Dim: binds the name; `parameter` marks a parameter.
  void Declarators(const Statement& s, std::span<const XojoToken> p, bool parameter) {
    const std::optional<DeclaratorShape> d = ReadDeclarator(p);
    if (!d) return;
    const XojoToken& name = p[d->name];
    const ClassInfo* cls = tables_.TypeNamed(p[d->type].text);
    if (cls == nullptr) return;
    names_.AddLocal(name.text, cls);
    if (!d->isNew) {
      const std::string_view type = p[d->type].text;
      std::string subject;
      subject.reserve(13 + name.text.size() + type.size());
      subject.append(parameter ? "parameter " : "variable ").append(name.text).append(" As ").append(type);
      Add(Use::Kind::Declaration, s, p[d->type], cls, std::move(subject), RuleId::Declaration,
          Wording::Kept("declaring it does nothing by itself"));
    }
  }

  // Types named after "As" in a declaration line (its tokens `t`) from `from` on.
  void DeclarationUses(const Statement& s, std::span<const XojoToken> t, const std::string& what, size_t from = 0) {
    for (size_t k = from; k + 1 < t.size(); ++k) {
      if (!IsWord(t[k], "As") || IsWord(t[k + 1], "New")) continue;
      if (const ClassInfo* cls = tables_.TypeNamed(t[k + 1].text)) {
        std::string subject;
        subject.reserve(what.size() + 4 + t[k + 1].text.size());
        subject.append(what).append(" As ").append(t[k + 1].text);
        Add(Use::Kind::Declaration, s, t[k + 1], cls, std::move(subject), RuleId::Declaration,
            Wording::Kept("declaring it does nothing by itself"));
      }
    }
  }

  // A statement of code, its tokens `t`.
  void Read(const Statement& s, std::span<const XojoToken> t) override {
    if (t.empty()) return;
    size_t i = 0;
    if (IsWord(t[0], "Dim") || IsWord(t[0], "Var") || IsWord(t[0], "Static")) {
      // "Dim a, b As C, d As New C(x)": names wait for their "As".
      std::vector<std::span<const XojoToken>>& pending = pending_;
      pending.clear();
      SplitCommas(t, 1, t.size(), parts_);
      for (auto part : parts_) {
        bool hasAs = false;
        for (const XojoToken& x : part) hasAs = hasAs || IsWord(x, "As");
        if (!hasAs) {
          pending.push_back(part);
          continue;
        }
        Declarators(s, part, false);
        for (auto n : pending) {
          if (n.empty() || n[0].kind != XojoToken::Kind::Identifier) continue;
          for (size_t a = 0; a + 1 < part.size(); ++a) {
            if (IsWord(part[a], "As") && !IsWord(part[a + 1], "New"))
              if (const ClassInfo* c = tables_.TypeNamed(part[a + 1].text)) names_.AddLocal(n[0].text, c);
          }
        }
        pending.clear();
      }
      i = 1;
    }
    const bool handler = IsWord(t[0], "AddHandler") || IsWord(t[0], "RemoveHandler");
    for (; i < t.size(); ++i) {
      const XojoToken& x = t[i];
      if (x.kind != XojoToken::Kind::Identifier) continue;
      if (IsWord(x, "New") && i + 1 < t.size()) {
        New(s, t, i + 1);
        ++i;
        continue;
      }
      if (i > 0 && IsOp(t[i - 1], ".")) continue;  // not the head of a chain
      if (i + 2 >= t.size() || !IsOp(t[i + 1], ".")) continue;
      Chain(s, t, i, handler && i == 1);
    }
  }

  void New(const Statement& s, std::span<const XojoToken> t, size_t at) {
    const XojoToken& type = t[at];
    if (at + 1 < t.size() && IsOp(t[at + 1], ".")) return;
    const ClassInfo* cls = tables_.TypeNamed(type.text);
    if (cls == nullptr) return;
    const bool project = tables_.Registered(type.text) == nullptr;
    if (project && tables_.HasOwnConstructor(type.text)) return;  // its Constructor says what happens
    const size_t n = at + 1 < t.size() && IsOp(t[at + 1], "(") ? ArgumentCount(t, at + 1) : 0;
    Constructors(s, type, *cls, n, project ? " inherited by " + std::string(type.text) : "");
  }

  void Constructors(const Statement& s, const XojoToken& at, const ClassInfo& cls, size_t n, const std::string& shown) {
    std::vector<const MethodInfo*>& fit = fit_;
    FittingConstructors(cls, n, fit);
    if (fit.empty()) {
      Add(Use::Kind::Constructor, s, at, &cls, cls.name + ".Constructor" + shown, RuleId::InertObject,
          Wording::Kept("creates an inert object"));
      return;
    }
    const OverloadWords::Entry& e = words_.Of(true, fit, [&] {
      std::vector<std::vector<Effect>> each;
      for (const MethodInfo* m : fit) each.push_back(answers_.Constructor(cls, *m));
      return OverloadWords::Entry{
          fit.size() == 1 ? XojoParameters(fit[0]->declaration) : " (" + std::to_string(fit.size()) + " overloads fit)",
          FindingFor(fit, "constructors", std::move(each))};
    });
    std::string subject;
    subject.reserve(cls.name.size() + 12 + e.shown.size() + shown.size());
    subject.append(cls.name).append(".Constructor").append(e.shown).append(shown);
    Add(Use::Kind::Constructor, s, at, &cls, std::move(subject), e.words.finding.rule, Cached(e.words.finding.words));
  }

  // A handler of the event `e`, at `name`.
  void EventUse(const Statement& s, const XojoToken& name, const EventMatch& e) {
    const Finding& f = words_.Of(kEvent, e.event, [&] { return EventFinding(answers_.Event(*e.owner, *e.event)); });
    Add(Use::Kind::Event, s, name, e.owner, e.owner->name + "." + e.event->declaration.name + " event handler", f.rule,
        Cached(f.words));
  }

  // "head.member..." where the head is a known name, a registered class or a project subclass.
  void Chain(const Statement& s, std::span<const XojoToken> t, size_t head, bool handler) {
    const XojoToken& h = t[head];
    const ClassInfo* cls = nullptr;
    bool shared = false;
    size_t member = head + 2;
    if (IsWord(h, "Me") || IsWord(h, "Self")) {
      cls = names_.Self();
    } else if (IsWord(h, "Super")) {
      cls = names_.Super();
      if (cls != nullptr && member < t.size() && IsWord(t[member], "Constructor")) {
        const size_t n = member + 1 < t.size() && IsOp(t[member + 1], "(") ? ArgumentCount(t, member + 1) : 0;
        Constructors(s, t[member], *cls, n, " through Super.Constructor");
        return;
      }
    } else if ((cls = names_.Variable(h.text)) != nullptr) {
    } else if ((cls = tables_.TypeNamed(h.text)) != nullptr) {
      shared = true;
    } else if (tables_.IsModule(h.text) && member < t.size()) {
      cls = tables_.Global(std::string(h.text) + "." + std::string(t[member].text));
      member += 2;
    }
    if (cls == nullptr || member >= t.size()) return;
    std::string nilSource;
    for (; member < t.size() && t[member].kind == XojoToken::Kind::Identifier; member += 2) {
      const ClassInfo* next = Member(s, t, member, *cls, shared, handler, nilSource);
      if (next == nullptr || member + 2 >= t.size() || !IsOp(t[member + 1], ".")) return;
      cls = next;
      shared = false;
    }
  }

  // One member use; gives the class of its result when the result is an object of these classes
  // and another member follows, with `nilSource` saying which member gave nil.
  const ClassInfo* Member(const Statement& s, std::span<const XojoToken> t, size_t at, const ClassInfo& cls,
                          bool shared, bool handler, std::string& nilSource) {
    const XojoToken& name = t[at];
    const bool more = at + 2 < t.size() && IsOp(t[at + 1], ".") && t[at + 2].kind == XojoToken::Kind::Identifier;
    const bool call = at + 1 < t.size() && IsOp(t[at + 1], "(");
    const bool statementStart = at == 2;
    const bool assigned = statementStart && at + 1 < t.size() && IsOp(t[at + 1], "=");
    size_t n = call ? ArgumentCount(t, at + 1) : 0;
    if (!call && statementStart && !assigned && at + 1 < t.size())
      n = CountCommaParts(t, at + 1, t.size());  // "c.setURL url" calls without brackets
    auto report = [&](const ClassInfo& owner, std::string subject, const Finding& finding) {
      if (!nilSource.empty()) {
        Add(Use::Kind::NilObject, s, name, &owner, std::move(subject), RuleId::NilResult,
            Wording("raises NilObjectException: the object is Nil, because " + nilSource));
        return;
      }
      Add(Use::Kind::Member, s, name, &owner, std::move(subject), finding.rule, Cached(finding.words));
    };
    const MemberMatch& m = members_.Resolve(cls, {name.text, shared, handler, assigned, n});
    if (m.kind == MemberMatch::Kind::None) return nullptr;  // the project's own member, or a misspelling
    const ClassInfo& c = *m.owner;
    // "Class.member" and what follows it, made at once.
    const auto subject = [&](std::string_view tail) {
      std::string made;
      made.reserve(c.name.size() + 1 + name.text.size() + tail.size());
      made.append(c.name).append(1, '.').append(name.text).append(tail);
      return made;
    };
    switch (m.kind) {
      case MemberMatch::Kind::Event:
        EventUse(s, name, {m.owner, m.event});
        return nullptr;
      case MemberMatch::Kind::Constant:
        report(c, subject({}),
               words_.Of(kConstant, m.constant, [&] { return ConstantFinding(answers_.Constant(c, *m.constant)); }));
        return nullptr;
      case MemberMatch::Kind::Property: {
        const std::vector<Effect>& effects = answers_.Property(c, *m.property);
        report(c, subject(assigned ? " = …" : ""),
               words_.Of(kProperty, m.property, [&] { return MemberFinding(effects); }));
        return more ? Continue(m.property->type, effects, c, name.text, nilSource) : nullptr;
      }
      case MemberMatch::Kind::Methods:
      case MemberMatch::Kind::None:
        break;
    }
    const std::vector<const MethodInfo*>& fit = m.fit;
    if (assigned) {
      report(c, subject(" = …"),
             words_.Of(kAssigned, fit[0], [&] { return MemberFinding(answers_.Method(c, *fit[0])); }));
      return nullptr;
    }
    const OverloadWords::Entry& e = words_.Of(false, fit, [&] {
      std::vector<std::vector<Effect>> each;
      for (const MethodInfo* method : fit) each.push_back(answers_.Method(c, *method));
      std::string shown;
      if (fit.size() > 1)
        shown = " (" + std::to_string(fit.size()) + " overloads fit)";
      else if (!fit[0]->declaration.parameters.empty())
        shown = XojoParameters(fit[0]->declaration);
      return OverloadWords::Entry{std::move(shown), FindingFor(fit, "overloads", std::move(each))};
    });
    const Overloads& words = e.words;
    report(c, subject(e.shown), words.finding);
    if (more && words.agree && fit[0]->declaration.result)
      return Continue(*fit[0]->declaration.result, words.effects, c, name.text, nilSource);
    return nullptr;
  }

  // The class of a result (of `member` of `owner`) that is one of the registered classes; a result
  // that is Nil makes the next member use raise.
  const ClassInfo* Continue(const TypeRef& type, const std::vector<Effect>& effects, const ClassInfo& owner,
                            std::string_view member, std::string& nilSource) {
    const ClassInfo* next = tables_.Registered(type.name);
    const bool nil = !effects.empty() && effects.front().kind == Effect::Kind::Returns && effects.front().nil &&
                     effects.front().when == Effect::When::Always;
    if (next != nullptr && nil && nilSource.empty())
      nilSource.append(owner.name).append(1, '.').append(member).append(" returns Nil");
    return next;
  }

  void Add(Use::Kind kind, const Statement& s, const XojoToken& at, const ClassInfo* cls, std::string subject,
           const Finding& finding) {
    Add(kind, s, at, cls, std::move(subject), finding.rule, Wording(finding.words));
  }
  void Add(Use::Kind kind, const Statement& s, const XojoToken& at, const ClassInfo* cls, std::string subject,
           RuleId rule, Wording words) {
    if (uses_.capacity() == 0) uses_.reserve(kUsesAtOnce);
    Use& u = uses_.emplace_back();
    u.kind = kind;
    u.item = &item_;
    PlaceAt(u, at.line, at.column, at.text);
    u.className = cls->name;
    u.subject = std::move(subject);
    u.rule = rule;
    u.finding = std::move(words);
    CompileUse(u, s.state);
  }

  // Words that `words_` holds: viewed when it outlives the uses, else copied.
  Wording Cached(const std::string& words) const { return wordsKept_ ? Wording::Kept(words) : Wording(words); }
  // Room made for an item's uses at its first: growing one by one moves each use about once more.
  static constexpr size_t kUsesAtOnce = 32;
  // The kinds of member whose words `words_` keeps.
  static constexpr int kEvent = 0, kConstant = 1, kProperty = 2, kAssigned = 3;

  const ProjectTables& tables_;
  const AnswerBook& answers_;
  const ItemCode& item_;
  NamesInScope names_;
  OverloadWords& words_;
  const bool wordsKept_;
  const Block* block_ = nullptr;
  std::vector<Use> uses_;
  std::vector<XojoToken> scratch_;
  // Room kept from use to use: the constructors that fit, the members found; from statement to
  // statement: the parts of a Dim and those of them still without a type.
  std::vector<const MethodInfo*> fit_;
  MemberCache members_;
  std::vector<std::span<const XojoToken>> parts_, pending_;
};

}  // namespace

std::vector<Use> FindItemUses(const ProjectTables& tables, const AnswerBook& answers, const ItemCode& item,
                              OverloadWords* words) {
  OverloadWords own;
  return ItemFinder(tables, answers, item, words != nullptr ? *words : own, words != nullptr).Run();
}

}  // namespace qvzhost::audit
