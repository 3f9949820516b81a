#include "host/audit/tag_stack.h"

#include <algorithm>
#include <array>
#include <vector>

namespace qvzhost::audit {

namespace {

// The kinds in a table of open addressing by length, first and last letter (any case), made once
// at compilation: a slot holds 1 + the kind's index in kTagKinds, 0 when empty. A name is
// compared with the kinds from its slot on to the next empty one, in the table's order.
constexpr size_t kSlots = 256;

constexpr size_t SlotOf(std::string_view name) {
  const auto lower = [](char c) { return static_cast<size_t>(static_cast<unsigned char>(c) | 0x20); };
  return (name.size() * 9 + lower(name.front()) * 45 + lower(name.back()) * 5) % kSlots;
}

constexpr auto kKindSlots = [] {
  static_assert(std::size(kTagKinds) < kSlots / 2 && std::size(kTagKinds) < 255);
  std::array<uint8_t, kSlots> t{};
  for (size_t k = 0; k < std::size(kTagKinds); ++k) {
    size_t slot = SlotOf(kTagKinds[k].name);
    while (t[slot] != 0) slot = (slot + 1) % kSlots;
    t[slot] = static_cast<uint8_t>(k + 1);
  }
  return t;
}();

}  // namespace

const TagKind* KindOf(std::string_view name) {
  if (name.empty()) return nullptr;
  for (size_t slot = SlotOf(name); kKindSlots[slot] != 0; slot = (slot + 1) % kSlots) {
    const TagKind& k = kTagKinds[kKindSlots[slot] - 1];
    if (k.name.size() == name.size() && EqualsNoCase(name, k.name)) return &k;
  }
  return nullptr;
}

bool TagStack::InText() const {
  for (auto t = tags_.rbegin(); t != tags_.rend(); ++t)
    if (t->kind != nullptr) return t->kind->role == Role::Text;
  return false;
}

bool TagStack::CloseUnknownUpTo(std::string_view name) {
  for (; !tags_.empty(); tags_.pop_back()) {
    if (EqualsNoCase(tags_.back().name, name)) return true;
    if (tags_.back().kind != nullptr) return false;
  }
  return false;
}

const OpenTag* TagStack::Innermost(std::string_view name) const {
  for (const OpenTag& t : tags_)
    if (EqualsNoCase(t.name, name)) return &t;
  return nullptr;
}

}  // namespace qvzhost::audit
