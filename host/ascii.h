// Letter case and character classes of ASCII: the host compares declaration names, and Xojo its
// keywords and names, with only A-Z and a-z as two cases of one letter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace qvzhost {

inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
inline char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
inline bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Eight bytes with A-Z made a-z, every other byte as it was (those from 0x80 on too).
inline std::uint64_t AsciiLower8(std::uint64_t x) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  const std::uint64_t low = x & ~kHigh;  // each byte's seven low bits: no carry from one byte to the next below
  const std::uint64_t fromA = low + (0x80 - 'A') * kOnes;      // high bit: at least 'A'
  const std::uint64_t pastZ = low + (0x80 - 'Z' - 1) * kOnes;  // high bit: past 'Z'
  return x | (((fromA ^ pastZ) & ~x & kHigh) >> 2);
}

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  std::size_t i = 0;
  for (; i + 8 <= a.size(); i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y && AsciiLower8(x) != AsciiLower8(y)) return false;
  }
  for (; i < a.size(); ++i) {
    if (a[i] != b[i] && AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

}  // namespace qvzhost
