/*
 * Builds the lookup tables of a project in one pass over the registered classes and the items'
 * declarations. The order of the steps counts: registered names go in first, subclass chains are
 * resolved against them, module properties are typed through both, and the head names are gathered
 * from the finished maps.
 */
#include "host/audit/project_tables.h"

#include <string>

namespace qvzhost::audit {

ProjectTables BuildTables(const std::vector<const ClassInfo*>& registered,
                          const std::vector<ItemDeclarations>& declarations) {
  ProjectTables t;
  for (const ClassInfo* c : registered) {
    t.registered_.emplace(c->name, c);
    t.types_.Add(c->name);
    t.typeStarts_.Add(c->name);
  }
  NameMap<std::string> parents;
  for (const ItemDeclarations& d : declarations) {
    for (const std::string& parent : d.inherits) parents.emplace(d.name, parent);
    if (d.constructor) t.ownConstructor_.insert(d.name);
  }
  // Chains of project classes, followed down to the registered class they extend.
  for (const auto& [name, parent] : parents) {
    std::string at = parent;
    // With A extending B and B extending a registered C, A looks at B, then at C, and maps to C.
    // The bound ends a loop such as A extending B and B extending A.
    for (int depth = 0; depth < 64; ++depth) {
      if (const ClassInfo* c = t.Registered(at)) {
        t.subclasses_.emplace(name, c);
        t.types_.Add(name);
        t.typeStarts_.Add(name);
        break;
      }
      auto next = parents.find(at);
      if (next == parents.end()) break;
      at = next->second;
    }
  }
  for (const ItemDeclarations& d : declarations) {
    if (!EqualsNoCase(d.kind, "Module")) continue;
    t.modules_.insert(d.name);
    for (const ItemDeclarations::Property& p : d.moduleProperties) {
      // TypeNamed asks the types_ filter first, so the subclasses must be in it by now.
      const ClassInfo* type = t.TypeNamed(p.type);
      if (type == nullptr) continue;
      t.globals_.emplace(p.name, type);
      t.globals_.emplace(d.name + "." + p.name, type);
    }
  }
  for (const auto& m : {&t.registered_, &t.subclasses_, &t.globals_})
    for (const auto& [name, cls] : *m) t.heads_.insert(name);
  t.heads_.insert(t.modules_.begin(), t.modules_.end());
  for (const std::string& name : t.heads_) t.headFilter_.Add(name);
  for (const char* name : {"Me", "Self", "Super"}) t.headFilter_.Add(name);
  return t;
}

}  // namespace qvzhost::audit
