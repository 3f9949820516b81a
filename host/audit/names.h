// Tables of the names a project declares, compared as Xojo compares names: ASCII letters in any case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "host/ascii.h"

namespace qvzhost::audit {

struct NoCaseHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const {
    uint64_t h = 1469598103934665603ull;  // FNV-1a, 64 bits wherever size_t is narrower
    for (char c : s) h = (h ^ static_cast<unsigned char>(AsciiLower(c))) * 1099511628211ull;
    return static_cast<size_t>(h);
  }
};
struct NoCaseEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return EqualsNoCase(a, b); }
};
template <typename V>
using NameMap = std::unordered_map<std::string, V, NoCaseHash, NoCaseEqual>;
using NameSet = std::unordered_set<std::string, NoCaseHash, NoCaseEqual>;

template <typename V>
V Lookup(const NameMap<V>& map, std::string_view key) {
  auto at = map.find(key);
  return at == map.end() ? V{} : at->second;
}

// A quick test before a hash lookup: whether a name may be among those added, from its length
// and its first and last letters (ASCII case ignored). Never false for a name that was added.
class NameFilter {
 public:
  void Add(std::string_view name) {
    const unsigned k = Key(name);
    bits_[k >> 6] |= uint64_t{1} << (k & 63);
  }
  bool MayHave(std::string_view name) const {
    const unsigned k = Key(name);
    return (bits_[k >> 6] >> (k & 63)) & 1;
  }

 private:
  static unsigned Key(std::string_view n) {
    if (n.empty()) return 0;
    const unsigned first = static_cast<unsigned char>(AsciiLower(n.front()));
    const unsigned last = static_cast<unsigned char>(AsciiLower(n.back()));
    return (first * 7 + last * 131 + static_cast<unsigned>(n.size()) * 31) & 4095;
  }
  uint64_t bits_[64] = {};
};

}  // namespace qvzhost::audit
