// Where in an item's text a use of the classes may start, found without tokenizing: most lines of
// a project hold none, and are passed over by these searches alone.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "host/audit/byte_scan.h"
#include "host/audit/xojo_source.h"

namespace qvzhost::audit {

// Where a search hit at `at` of `line` lies in a string or a comment, as the tokenizer reads the
// line: the place in the line past the string (a closing quote's end, else the line's end), or
// the line's size for a comment; npos when it lies in code ("Rem" is left to the tokenizer).
inline size_t PastQuoted(std::string_view line, size_t at) {
  bool quoted = false;
  // Whether the byte at k ends the code of the line (a comment starts there).
  const auto look = [&](size_t k) {
    const char c = line[k];
    if (c == '"') {
      quoted = !quoted;  // "" inside a string closes and opens it again
    } else if (!quoted && (c == '\'' || (c == '/' && k + 1 < line.size() && line[k + 1] == '/'))) {
      return true;
    }
    return false;
  };
  // Sixteen bytes a step, only quotes, apostrophes and slashes looked at.
  const auto* p = reinterpret_cast<const unsigned char*>(line.data());
  size_t k = 0;
  for (; k < at && k + 16 <= line.size(); k += 16) {
    const bytes::Block b = bytes::Load(p + k);
    uint32_t m = bytes::Mask((b == '"') | (b == '\'') | (b == '/'));
    if (at - k < 16) m &= (1u << (at - k)) - 1;
    for (; m != 0; m &= m - 1)
      if (look(k + static_cast<size_t>(std::countr_zero(m)))) return line.size();
  }
  for (; k < at; ++k)
    if (look(k)) return line.size();
  if (!quoted) return std::string_view::npos;
  const size_t close = line.find('"', at);
  return close == std::string_view::npos ? line.size() : close + 1;
}

// The start of the line that holds the byte before `at`, or `from` when it starts before `from`:
// sixteen bytes a step backwards (those before `from` masked off when the text holds them).
inline size_t LineStartBack(const unsigned char* p, size_t from, size_t at) {
  size_t k = at;
  for (; k >= from + 16; k -= 16) {
    const bytes::Block b = bytes::Load(p + k - 16);
    const uint32_t m = bytes::Mask((b == '\n') | (b == '\r'));
    if (m != 0) return k - static_cast<size_t>(std::countl_zero(m) - 16);
  }
  if (k > from && k >= 16) {
    const bytes::Block b = bytes::Load(p + k - 16);
    uint32_t m = bytes::Mask((b == '\n') | (b == '\r'));
    m &= ~((uint32_t{1} << (from - (k - 16))) - 1);  // from - (k - 16) < 16
    return m != 0 ? k - static_cast<size_t>(std::countl_zero(m) - 16) : from;
  }
  for (; k > from; --k)
    if (p[k - 1] == '\n' || p[k - 1] == '\r') return k;
  return from;
}

// Bit i for each of the sixteen bytes at p that is no part of a name (see InXojoName).
inline uint32_t NotInName(const unsigned char* p) {
  const bytes::Block b = bytes::Load(p);
  const bytes::Block letter = static_cast<bytes::Block>((b | 0x20) - 'a') < 26;
  const bytes::Block digit = static_cast<bytes::Block>(b - '0') < 10;
  const bytes::Block high = b >= 0x80;  // UTF-8
  return ~bytes::Mask(letter | digit | high | (b == '_')) & 0xFFFF;
}

// The start of the name that ends at `at`, or `from` when it starts before `from`: sixteen bytes
// a step backwards (those before `from` taken for no part of a name when the text holds them).
inline size_t NameStartBack(const unsigned char* p, size_t from, size_t at) {
  size_t k = at;
  for (; k >= from + 16; k -= 16) {
    const uint32_t m = NotInName(p + k - 16);
    if (m != 0) return k - static_cast<size_t>(std::countl_zero(m) - 16);
  }
  if (k > from && k >= 16) {
    const uint32_t m = NotInName(p + k - 16) | ((uint32_t{1} << (from - (k - 16))) - 1);  // from - (k - 16) < 16
    return k - static_cast<size_t>(std::countl_zero(m) - 16);
  }
  while (k > from && InXojoName(p[k - 1])) --k;
  return k;
}

// In `text` from `from` (a line start, or past a string) to `end` (a line end), the first "." after
// a name that `known` accepts, in code: one in a string or a comment of its line (see PastQuoted)
// is passed over. A name never runs over a line end. `mayEnd`, given the name's last two bytes
// (the first 0 for a name of one byte), may turn it down before its start is looked for.
template <typename Known, typename MayEnd>
size_t FindDotAfterName(std::string_view text, size_t from, size_t end, const Known& known, const MayEnd& mayEnd) {
  const char* const base = text.data();
  const auto* p = reinterpret_cast<const unsigned char*>(base);
  for (size_t dot = from; dot < end; ++dot) {
    const void* at = std::memchr(base + dot, '.', end - dot);
    if (at == nullptr) break;
    dot = static_cast<size_t>(static_cast<const char*>(at) - base);
    if (dot == from || !InXojoName(p[dot - 1])) continue;
    const bool longer = dot - 1 > from && InXojoName(p[dot - 2]);
    if (!mayEnd(longer ? static_cast<char>(p[dot - 2]) : '\0', static_cast<char>(p[dot - 1]))) continue;
    const size_t head = NameStartBack(p, from, dot);
    if (head == dot || !known(std::string_view(base + head, dot - head))) continue;
    // What is quoted is read from the start of its line, or from `from` (no string or comment goes on there).
    const size_t line = LineStartBack(p, from, head);
    if (PastQuoted(text.substr(line, dot + 1 - line), dot - line) == std::string_view::npos) return dot;
  }
  return std::string_view::npos;
}
template <typename Known>
size_t FindDotAfterName(std::string_view text, size_t from, size_t end, const Known& known) {
  return FindDotAfterName(text, from, end, known, [](char, char) { return true; });
}

// The same for the word "As" or "New", then (after "New") a name that `isType` accepts, looked at
// only when `mayStart` accepts its first two bytes (the second 0 after a one-byte name): sixteen bytes at a time find
// the places where "as" or "ne" stands; each that follows a character that is no part of a name
// (a blank, "=", "(", ","...) is then looked at. A line end is no part of a name either, so a range of
// several lines reads as each line would.
template <typename MayStart, typename IsType>
size_t FindAsOrNewBeforeType(std::string_view text, size_t from, size_t end, const MayStart& mayStart,
                             const IsType& isType) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = end;
  // Blanks, and a continuation mark with the rest of its line ("As _" with the type below).
  const auto gap = [p, n](size_t k) {
    for (;;) {
      while (k < n && (p[k] == ' ' || p[k] == '\t')) ++k;
      if (k + 1 >= n || p[k] != '_' || InXojoName(p[k + 1])) return k;
      size_t e = k + 1;
      while (e < n && (p[e] == ' ' || p[e] == '\t')) ++e;
      if (e < n && (p[e] == '\'' || (p[e] == '/' && e + 1 < n && p[e + 1] == '/')))
        while (e < n && p[e] != '\n' && p[e] != '\r') ++e;
      if (e >= n || (p[e] != '\n' && p[e] != '\r')) return k;
      k = e + 1 + (p[e] == '\r' && e + 1 < n && p[e + 1] == '\n');
    }
  };
  // Inlined where it is called, and with copies of `p` and `n`: the loops below keep them in
  // registers across its calls.
  const auto at = [ p, n, &gap, &mayStart, &isType, text ](size_t k) __attribute__((always_inline)) {
    const unsigned a = p[k] | 0x20u, b = p[k + 1] | 0x20u;
    size_t after = 0;
    if (a == 'a' && b == 's' && (p[k + 2] == ' ' || p[k + 2] == '\t')) after = k + 3;
    if (a == 'n' && b == 'e' && (p[k + 2] | 0x20u) == 'w' && (p[k + 3] == ' ' || p[k + 3] == '\t')) after = k + 4;
    if (after == 0) return false;
    // Most often a name follows at once, neither "New" nor "_": it is the type's.
    if (after >= n || !InXojoName(p[after]) || p[after] == '_' || (p[after] | 0x20u) == 'n') {
      after = gap(after);
      if (after + 3 < n && (p[after] | 0x20u) == 'n' && (p[after + 1] | 0x20u) == 'e' &&
          (p[after + 2] | 0x20u) == 'w' && (p[after + 3] == ' ' || p[after + 3] == '\t'))
        after += 4;  // "As New C"
      after = gap(after);
      if (after >= n || !InXojoName(p[after])) return false;
    }
    const bool longer = after + 1 < n && InXojoName(p[after + 1]);
    if (!mayStart(static_cast<char>(p[after]), longer ? static_cast<char>(p[after + 1]) : '\0')) return false;
    size_t last = after + 1;
    while (last < n && InXojoName(p[last])) ++last;
    return isType(text.substr(after, last - after));
  };
  // "as" or "ne", any case, at k: what `at` looks at first, without a call.
  const auto pair = [p](size_t k) {
    const unsigned a = p[k] | 0x20u, b = p[k + 1] | 0x20u;
    return (a == 'a' && b == 's') || (a == 'n' && b == 'e');
  };
  if (from + 3 < n && at(from)) return from;
  size_t k = from + 1;
  for (; k + 16 + 3 <= n; k += 16) {
    const bytes::Block here = bytes::Load(p + k) | 0x20;
    const bytes::Block next = bytes::Load(p + k + 1) | 0x20;
    const uint32_t starts = bytes::Mask(((here == 'a') & (next == 's')) | ((here == 'n') & (next == 'e')));
    // Most blocks hold none; a place is looked at when the byte before it is no part of a name.
    for (uint32_t m = starts; m != 0; m &= m - 1) {
      const size_t q = k + static_cast<size_t>(std::countr_zero(m));
      if (!InXojoName(p[q - 1]) && at(q)) return q;
    }
  }
  // The last places: one more step of sixteen ending where the last place ends, over the ones
  // already looked at masked off; a range too short for a step, one by one.
  if (k + 3 < n && n >= from + 20) {
    const size_t last = n - 19;  // its places end at n - 4, the last with three bytes after it
    const bytes::Block here = bytes::Load(p + last) | 0x20;
    const bytes::Block next = bytes::Load(p + last + 1) | 0x20;
    uint32_t starts = bytes::Mask(((here == 'a') & (next == 's')) | ((here == 'n') & (next == 'e')));
    starts &= ~((1u << (k - last)) - 1);  // k - last < 16
    for (uint32_t m = starts; m != 0; m &= m - 1) {
      const size_t q = last + static_cast<size_t>(std::countr_zero(m));
      if (!InXojoName(p[q - 1]) && at(q)) return q;
    }
    return std::string_view::npos;
  }
  for (; k + 3 < n; ++k) {
    if (pair(k) && !InXojoName(p[k - 1]) && at(k)) return k;
  }
  return std::string_view::npos;
}

}  // namespace qvzhost::audit
