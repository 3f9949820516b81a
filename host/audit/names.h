// Tables of the names a project declares, compared as Xojo compares names: ASCII letters in any case.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "host/ascii.h"

namespace qvzhost::audit {

struct NoCaseHash {
  using is_transparent = void;
  // Eight bytes a step, each with its 0x20 bit set: the two cases of a letter hash alike (some other
  // bytes do too, which only costs a collision). 64 bits wherever size_t is narrower.
  size_t operator()(std::string_view s) const {
    constexpr uint64_t kCase = 0x2020202020202020ull;
    uint64_t h = 0x9e3779b97f4a7c15ull ^ s.size();
    const char* p = s.data();
    size_t n = s.size();
    for (; n >= 8; p += 8, n -= 8) h = Mix(h, Load(p) | kCase);
    if (n != 0) h = Mix(h, Tail(p, n, s.size() >= 8) | kCase);
    return static_cast<size_t>(h);
  }

 private:
  static uint64_t Load(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  }
  // The last n (1 to 7) bytes at p as a word of n bytes would hold them (the rest 0), read in
  // loads of fixed size: the eight bytes ending there when `longer` (the name has them), else
  // two loads of four, or three bytes. The same value as a copy of n bytes into a zeroed word.
  static uint64_t Tail(const char* p, size_t n, bool longer) {
    if constexpr (std::endian::native == std::endian::little) {
      if (longer) return Load(p + n - 8) >> (64 - 8 * n);
      const auto* b = reinterpret_cast<const unsigned char*>(p);
      if (n >= 4) {
        uint32_t low, high;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + n - 4, 4);
        return low | uint64_t{high} << (8 * (n - 4));
      }
      return b[0] | uint64_t{b[n >> 1]} << (8 * (n >> 1)) | uint64_t{b[n - 1]} << (8 * (n - 1));
    }
    uint64_t w = 0;
    std::memcpy(&w, p, n);
    return w;
  }
  static uint64_t Mix(uint64_t h, uint64_t w) {
    h = (h ^ w) * 0xff51afd7ed558ccdull;
    return h ^ (h >> 32);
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

// f(x, y) for x each case of `a` and y each case of `b` (the same byte where it is no letter): a
// filter set for all four finds the two bytes in any case as they stand.
template <typename F>
void EachCase(char a, char b, F&& f) {
  for (const char x : {AsciiLower(a), AsciiUpper(a)})
    for (const char y : {AsciiLower(b), AsciiUpper(b)}) f(x, y);
}

// A quick test before a hash lookup: whether a name may be among those added, from its length
// and its first and last letters (ASCII case ignored). Never false for a name that was added.
class NameFilter {
 public:
  void Add(std::string_view name) {
    const unsigned k = Key(name);
    bits_[k >> 6] |= uint64_t{1} << (k & 63);
    if (name.empty()) return;
    // Both cases of each of the last two bytes: MayEnd looks at the bytes as they stand.
    EachCase(name.size() > 1 ? name[name.size() - 2] : '\0', name.back(), [&](char p, char l) {
      const unsigned e = EndKey(p, l);
      ends_[e >> 6] |= uint64_t{1} << (e & 63);
    });
  }
  bool MayHave(std::string_view name) const {
    const unsigned k = Key(name);
    return (bits_[k >> 6] >> (k & 63)) & 1;
  }
  // Quicker, before a name's start is looked for: whether a name ending in `prev` then `last`
  // (`prev` 0 for a name of one byte) may be among those added.
  bool MayEnd(char prev, char last) const {
    const unsigned e = EndKey(prev, last);
    return (ends_[e >> 6] >> (e & 63)) & 1;
  }

 private:
  static unsigned EndKey(char prev, char last) {
    return (static_cast<unsigned char>(last) & 63u) << 6 | (static_cast<unsigned char>(prev) & 63u);
  }
  static unsigned Key(std::string_view n) {
    if (n.empty()) return 0;
    const unsigned first = static_cast<unsigned char>(AsciiLower(n.front()));
    const unsigned last = static_cast<unsigned char>(AsciiLower(n.back()));
    return (first * 7 + last * 131 + static_cast<unsigned>(n.size()) * 31) & 4095;
  }
  uint64_t bits_[64] = {};
  uint64_t ends_[64] = {};
};

// A quicker test still, on a name's first two bytes before its end is looked for: whether a name
// that starts with them may be among those added (ASCII case ignored). A name of one byte has 0
// as its second. Never false for a name that was added.
class StartFilter {
 public:
  void Add(std::string_view name) {
    if (name.empty()) return;
    // Both cases of each of the first two bytes: MayStart looks at the bytes as they stand.
    EachCase(name[0], name.size() > 1 ? name[1] : '\0', [&](char a, char b) {
      const unsigned k = Key(a, b);
      bits_[k >> 6] |= uint64_t{1} << (k & 63);
    });
  }
  bool MayStart(char first, char second) const {
    const unsigned k = Key(first, second);
    return (bits_[k >> 6] >> (k & 63)) & 1;
  }

 private:
  static unsigned Key(char a, char b) {
    return static_cast<unsigned>(static_cast<unsigned char>(a)) << 8 | static_cast<unsigned char>(b);
  }
  uint64_t bits_[1024] = {};
};

}  // namespace qvzhost::audit
