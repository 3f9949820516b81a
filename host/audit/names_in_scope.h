// The names in scope where code is read: what Me, Self and Super stand for, the item's properties
// and controls, the locals of the block being read, and the project's own (its tables). A member
// use starts from one of these.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/audit/names.h"
#include "host/audit/project_tables.h"
#include "host/class_info.h"

namespace qvzhost::audit {

// The locals of a block: most blocks have a few, looked at in a list that keeps its room from block
// to block and views the names in the item's text; past kFew, in a table.
class LocalNames {
 public:
  bool Empty() const { return few_.empty(); }
  void Clear() {
    few_.clear();
    if (!many_.empty()) many_.clear();
  }
  // `name` views text that outlives the block.
  void Set(std::string_view name, const ClassInfo* cls) {
    if (many_.empty()) {
      for (auto& [n, c] : few_) {
        if (EqualsNoCase(n, name)) {
          c = cls;
          return;
        }
      }
      if (few_.size() < kFew) {
        few_.emplace_back(name, cls);
        return;
      }
      for (const auto& [n, c] : few_) many_.emplace(std::string(n), c);
    }
    many_[std::string(name)] = cls;
  }
  const ClassInfo* Get(std::string_view name) const {
    if (!many_.empty()) return Lookup(many_, name);
    for (const auto& [n, c] : few_)
      if (EqualsNoCase(n, name)) return c;
    return nullptr;
  }

 private:
  static constexpr size_t kFew = 8;
  std::vector<std::pair<std::string_view, const ClassInfo*>> few_;
  NameMap<const ClassInfo*> many_;
};

class NamesInScope {
 public:
  explicit NamesInScope(const ProjectTables& tables) : tables_(tables), knownHeads_(tables.HeadFilter()) {}

  // A property or control of the item: known in all of its code.
  void AddItemName(const std::string& name, const ClassInfo* cls) {
    itemVars_.emplace(name, cls);
    knownHeads_.Add(name);
    ++version_;
  }
  // A block of code starts: its Me and Self, and the class Super.Constructor runs.
  void StartBlock(const ClassInfo* self, const ClassInfo* super) {
    scope_.self = self;
    scope_.super = super;
    if (!scope_.locals.Empty()) ++version_;  // an answer may have come from them
    scope_.locals.Clear();
  }
  // A parameter or variable of the block; `name` views the item's text.
  void AddLocal(std::string_view name, const ClassInfo* cls) {
    scope_.locals.Set(name, cls);
    Known(name);
  }

  const ClassInfo* Self() const { return scope_.self; }
  const ClassInfo* Super() const { return scope_.super; }
  // The class of a variable: a local, the item's, then the project's (module properties).
  const ClassInfo* Variable(std::string_view name) const {
    const ClassInfo* cls = scope_.locals.Get(name);
    if (cls == nullptr) cls = Lookup(itemVars_, name);
    if (cls == nullptr) cls = tables_.Global(name);
    return cls;
  }

  // Whether a member use may start from this name: Me, Self, Super, a local or item variable, or
  // one of the project's heads (classes, modules, module properties).
  bool KnownHead(std::string_view name) const {
    if (!knownHeads_.MayHave(name)) return false;
    if (name.size() <= 5 && (EqualsNoCase(name, "Me") || EqualsNoCase(name, "Self") || EqualsNoCase(name, "Super")))
      return true;
    // The same name again (a class named in every method), while no name was added or dropped.
    if (lastVersion_ == version_ && name == lastName_) return lastKnown_;
    lastKnown_ = tables_.IsHead(name) || scope_.locals.Get(name) != nullptr || itemVars_.count(name);
    lastName_.assign(name);
    lastVersion_ = version_;
    return lastKnown_;
  }
  // Before KnownHead, from a name's last two bytes (`prev` 0 for a name of one byte): false when
  // it surely is none of those names.
  bool MayEndHead(char prev, char last) const { return knownHeads_.MayEnd(prev, last); }
  // Changes each time a local name is added: what was searched before may hold uses now.
  uint64_t NamesKnown() const { return namesAdded_; }

 private:
  // A local name a member use may start from.
  void Known(std::string_view name) {
    knownHeads_.Add(name);
    ++namesAdded_;
    ++version_;
  }

  struct Scope {
    const ClassInfo* self = nullptr;
    const ClassInfo* super = nullptr;  // for "Super.Constructor"
    LocalNames locals;
  };
  const ProjectTables& tables_;
  NameMap<const ClassInfo*> itemVars_;
  // Before the lookups: the names a member use may start from (the project's heads, Me, Self,
  // Super and every local and item variable of this item seen so far).
  NameFilter knownHeads_;
  uint64_t namesAdded_ = 0;  // local names known so far
  uint64_t version_ = 0;     // changes with every name added or dropped
  // KnownHead's last answer, for the names known at `lastVersion_`.
  mutable std::string lastName_;
  mutable bool lastKnown_ = false;
  mutable uint64_t lastVersion_ = ~uint64_t{0};
  Scope scope_;
};

}  // namespace qvzhost::audit
