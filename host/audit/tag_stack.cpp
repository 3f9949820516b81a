#include "host/audit/tag_stack.h"

namespace qvzhost::audit {

const TagKind* KindOf(std::string_view name) {
  for (const TagKind& k : kTagKinds)
    if (k.name.size() == name.size() && EqualsNoCase(name, k.name)) return &k;
  return nullptr;
}

bool TagStack::InText() const {
  for (auto t = tags_.rbegin(); t != tags_.rend(); ++t)
    if (t->kind != nullptr) return t->kind->role == Role::Text;
  return false;
}

bool TagStack::CloseUnknownUpTo(std::string_view name) {
  while (!tags_.empty() && !EqualsNoCase(tags_.back().name, name) && tags_.back().kind == nullptr) tags_.pop_back();
  return !tags_.empty() && EqualsNoCase(tags_.back().name, name);
}

const OpenTag* TagStack::Innermost(std::string_view name) const {
  for (const OpenTag& t : tags_)
    if (EqualsNoCase(t.name, name)) return &t;
  return nullptr;
}

}  // namespace qvzhost::audit
