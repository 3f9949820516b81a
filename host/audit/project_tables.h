// The names a whole project declares, built once from the declarations of its items and the
// classes the plugin registered, then only read, by any number of threads at once.
#pragma once

#include <string_view>
#include <vector>

#include "host/audit/declarations.h"
#include "host/audit/names.h"
#include "host/class_info.h"

namespace qvzhost::audit {

class ProjectTables {
 public:
  // A class the plugin registered, by its record's name.
  const ClassInfo* Registered(std::string_view name) const { return Lookup(registered_, name); }
  // A project class that extends one of them (through other project classes): the one it extends.
  const ClassInfo* Subclass(std::string_view name) const { return Lookup(subclasses_, name); }
  // Either: a type whose members are the plugin's.
  const ClassInfo* TypeNamed(std::string_view name) const {
    if (!types_.MayHave(name)) return nullptr;
    if (const ClassInfo* c = Registered(name)) return c;
    return Subclass(name);
  }
  // Whether a type's name may start with these two bytes (the second 0 after a one-byte name).
  bool MayStartType(char first, char second) const { return typeStarts_.MayStart(first, second); }
  // A module property of one of these types, as "name" or "Module.name".
  const ClassInfo* Global(std::string_view name) const { return Lookup(globals_, name); }
  bool IsModule(std::string_view name) const { return modules_.find(name) != modules_.end(); }
  // A project class with a Constructor of its own.
  bool HasOwnConstructor(std::string_view name) const { return ownConstructor_.find(name) != ownConstructor_.end(); }
  // A name a member use may start from anywhere: a class, subclass, global or module.
  bool IsHead(std::string_view name) const { return heads_.find(name) != heads_.end(); }
  // A filter that passes those names and Me, Self and Super; an item adds its own names to a copy.
  const NameFilter& HeadFilter() const { return headFilter_; }

 private:
  friend ProjectTables BuildTables(const std::vector<const ClassInfo*>& registered,
                                   const std::vector<ItemDeclarations>& declarations);
  NameMap<const ClassInfo*> registered_, subclasses_, globals_;
  NameSet ownConstructor_, modules_, heads_;
  NameFilter types_, headFilter_;
  StartFilter typeStarts_;
};

// The tables of a project whose items declared `declarations`, against the `registered` classes.
ProjectTables BuildTables(const std::vector<const ClassInfo*>& registered,
                          const std::vector<ItemDeclarations>& declarations);

}  // namespace qvzhost::audit
