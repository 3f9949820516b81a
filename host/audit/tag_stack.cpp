#include "host/audit/tag_stack.h"

#include <algorithm>
#include <array>
#include <vector>

namespace qvzhost::audit {

namespace {

constexpr size_t kLongestKind = [] {
  size_t n = 0;
  for (const TagKind& k : kTagKinds) n = std::max(n, k.name.size());
  return n;
}();

}  // namespace

const TagKind* KindOf(std::string_view name) {
  // The kinds by length, in the table's order, made once: a tag line of every method is compared
  // with the few of its length.
  static const std::array<std::vector<const TagKind*>, kLongestKind + 1> byLength = [] {
    std::array<std::vector<const TagKind*>, kLongestKind + 1> t;
    for (const TagKind& k : kTagKinds) t[k.name.size()].push_back(&k);
    return t;
  }();
  if (name.empty() || name.size() > kLongestKind) return nullptr;
  const char first = AsciiLower(name[0]);
  for (const TagKind* k : byLength[name.size()])
    if (AsciiLower(k->name[0]) == first && EqualsNoCase(name, k->name)) return k;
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
