#include "host/audit/xojo_source.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

#include "host/audit/byte_scan.h"

namespace qvzhost::audit {

namespace {

// The length of the UTF-8 sequence at p[i] (its first byte from 0x80 on), or 0 when it is none:
// a byte that starts none, one cut short, an overlong form, a surrogate or past U+10FFFF.
size_t Utf8Sequence(const unsigned char* p, size_t i, size_t n) {
  const unsigned char c = p[i];
  size_t length = 0;
  uint32_t lowest = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2, lowest = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3, lowest = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4, lowest = 0x10000;
  } else {
    return 0;
  }
  if (i + length > n) return 0;
  uint32_t code = c & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    if ((p[i + k] & 0xC0) != 0x80) return 0;
    code = (code << 6) | (p[i + k] & 0x3F);
  }
  if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

#if !defined(__SSE2__)
// The lesser of each byte of `a` and `b`.
bytes::Block Min(bytes::Block a, bytes::Block b) {
  const bytes::Block less = a < b;  // all ones where a is less
  return (a & less) | (b & ~less);
}
#endif

// The fault at byte `at` of `text`, with its line.
Utf8Fault FaultAt(std::string_view text, size_t at) {
  return Utf8Fault{1 + static_cast<uint32_t>(std::count(text.begin(), text.begin() + static_cast<ptrdiff_t>(at), '\n')),
                   at};
}

}  // namespace

TextBytes ReadTextBytes(std::string_view text) {
  TextBytes r;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  const size_t start = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  // The starts are written into a buffer with room for a step's sixty-four made ahead, copied
  // out once at the end.
  size_t capacity = n / 20 + 66;
  std::unique_ptr<uint32_t[]> owner(new uint32_t[capacity]);
  uint32_t* base = owner.get();
  uint32_t* out = base;
  uint32_t* full = base + capacity - 64;  // from here on, no room for a step
  const auto room = [&] {
    if (out < full) [[likely]]
      return;
    const size_t count = static_cast<size_t>(out - base);
    capacity *= 2;
    std::unique_ptr<uint32_t[]> larger(new uint32_t[capacity]);
    std::memcpy(larger.get(), base, count * sizeof(uint32_t));
    owner = std::move(larger);
    base = owner.get();
    out = base + count;
    full = base + capacity - 64;
  };
  if (start < n) *out++ = static_cast<uint32_t>(start);
  // A line starts after "\n", and after a "\r" that no "\n" follows ("\r\n" ends one line): in a
  // text without "\r", after "\n" alone, as LineStarts has it.
  size_t i = 0;
  for (;;) {
    // Plain text (no byte from 0x80 on, no "\r", no NUL) sixty-four bytes at a time, then thirty-two,
    // then sixteen. A byte is NUL or "\r" where the least of it and it XOR "\r" is 0.
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
    for (; i + 64 <= n; i += 64) {
      const auto load = [&](size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)); };
      const __m128i a = load(i), b = load(i + 16), c = load(i + 32), d = load(i + 48);
      const auto low = [&](__m128i x) { return _mm_min_epu8(x, _mm_xor_si128(x, cr)); };
      const __m128i least = _mm_min_epu8(_mm_min_epu8(low(a), low(b)), _mm_min_epu8(low(c), low(d)));
      const __m128i any = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
      if (_mm_movemask_epi8(_mm_or_si128(any, _mm_cmpeq_epi8(least, zero))) != 0) break;
      room();
      const auto ends = [&](__m128i x) {
        return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, lf))));
      };
      for (uint64_t m = ends(a) | ends(b) << 16 | ends(c) << 32 | ends(d) << 48; m != 0; m &= m - 1)
        *out++ = static_cast<uint32_t>(i + static_cast<size_t>(std::countr_zero(m)) + 1);
    }
#else
    for (; i + 64 <= n; i += 64) {
      const bytes::Block a = bytes::Load(p + i), b = bytes::Load(p + i + 16), c = bytes::Load(p + i + 32),
                         d = bytes::Load(p + i + 48);
      const bytes::Block low = Min(Min(Min(a, a ^ '\r'), Min(b, b ^ '\r')), Min(Min(c, c ^ '\r'), Min(d, d ^ '\r')));
      if (bytes::Mask((a | b | c | d) | (low == 0))) break;
      room();
      const uint64_t lines = uint64_t{bytes::Mask(a == '\n')} | uint64_t{bytes::Mask(b == '\n')} << 16 |
                             uint64_t{bytes::Mask(c == '\n')} << 32 | uint64_t{bytes::Mask(d == '\n')} << 48;
      for (uint64_t m = lines; m != 0; m &= m - 1)
        *out++ = static_cast<uint32_t>(i + static_cast<size_t>(std::countr_zero(m)) + 1);
    }
#endif
    for (; i + 32 <= n; i += 32) {
      const bytes::Block a = bytes::Load(p + i), b = bytes::Load(p + i + 16);
      if (bytes::Mask(a | b) | bytes::Mask((a == '\r') | (a == 0) | (b == '\r') | (b == 0))) break;
      room();
      for (uint32_t m = bytes::Mask(a == '\n') | bytes::Mask(b == '\n') << 16; m != 0; m &= m - 1)
        *out++ = static_cast<uint32_t>(i + static_cast<size_t>(std::countr_zero(m)) + 1);
    }
    for (; i + 16 <= n; i += 16) {
      const bytes::Block b = bytes::Load(p + i);
      if (bytes::Mask(b) | bytes::Mask((b == '\r') | (b == 0))) break;
      room();
      for (uint32_t m = bytes::Mask(b == '\n'); m != 0; m &= m - 1)
        *out++ = static_cast<uint32_t>(i + static_cast<size_t>(std::countr_zero(m)) + 1);
    }
    if (i >= n) break;
    // The rest of these sixteen, or of the text, one by one; a character may end past them.
    const size_t stop = std::min(n, i + 16);
    room();
    while (i < stop) {
      const unsigned char c = p[i];
      if (c >= 0x80) {
        const size_t length = Utf8Sequence(p, i, n);
        if (length == 0) {
          r.lineStarts.assign(base, out);
          r.fault = FaultAt(text, i);
          return r;
        }
        i += length;
        continue;
      }
      if (c == '\n' || (c == '\r' && (i + 1 >= n || p[i + 1] != '\n'))) {
        if (i + 1 >= start) *out++ = static_cast<uint32_t>(i + 1);
      } else if (c == 0 && !r.nul) {
        r.nul = i;
      }
      ++i;
    }
  }
  if (out != base && out[-1] != n) *out++ = static_cast<uint32_t>(n);
  r.lineStarts.assign(base, out);
  return r;
}

std::optional<Utf8Fault> FindUtf8Fault(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  for (size_t i = 0; i < n;) {
    // ASCII 32 bytes at a time, then 8 to come closer to the first byte that is not.
    for (uint64_t w[4]; i + 32 <= n; i += 32) {
      std::memcpy(w, p + i, 32);
      if ((w[0] | w[1] | w[2] | w[3]) & kHigh) break;
    }
    for (uint64_t w; i + 8 <= n; i += 8) {
      std::memcpy(&w, p + i, 8);
      if (w & kHigh) break;
    }
    if (i >= n) break;
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const size_t length = Utf8Sequence(p, i, n);
    if (length == 0) return FaultAt(text, i);
    i += length;
  }
  return std::nullopt;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::string_view> lines;
  if (text.empty()) return lines;  // an empty file's text may have no bytes to point at
  lines.reserve(text.size() / 32);
  size_t start = 0;
  if (text.find('\r') == std::string_view::npos) {
    for (const char* at;
         (at = static_cast<const char*>(std::memchr(text.data() + start, '\n', text.size() - start)));) {
      const size_t end = static_cast<size_t>(at - text.data());
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    // A final line end opens no further line: "a\n" gives one line, while "a\n\nb" gives three,
    // the middle one empty.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || text[i] == '\r') {
      lines.push_back(text.substr(start, i - start));
      // Skipping the "\n" of a "\r\n" pair keeps it from ending a second, empty line.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::vector<uint32_t> LineStarts(std::string_view text) {
  std::vector<uint32_t> starts;
  size_t start = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  if (start >= text.size()) return starts;
  starts.reserve(text.size() / 24 + 2);
  starts.push_back(static_cast<uint32_t>(start));
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  if (std::memchr(p + start, '\r', n - start) == nullptr) {
    size_t i = start;
    for (; i + 16 <= n; i += 16) {
      // Each set bit is a "\n" in the block, and m &= m - 1 clears the lowest. Bit 5 in the block
      // at 16 is byte 21, so the next line starts at 22.
      for (uint32_t m = bytes::Mask(bytes::Load(p + i) == '\n'); m != 0; m &= m - 1)
        starts.push_back(static_cast<uint32_t>(i + static_cast<size_t>(std::countr_zero(m)) + 1));
    }
    for (; i < n; ++i)
      if (p[i] == '\n') starts.push_back(static_cast<uint32_t>(i + 1));
  } else {
    for (size_t i = start; i < n;) {
      if (p[i] != '\n' && p[i] != '\r') {
        ++i;
        continue;
      }
      i += p[i] == '\r' && i + 1 < n && p[i + 1] == '\n' ? 2 : 1;
      starts.push_back(static_cast<uint32_t>(i));
    }
  }
  // The last entry is the text's size, so that each line has an end and the line count is size() -
  // 1: "a\nb" gives 0, 2, 3. Text ending in a line end already has that entry: "a\n" gives 0, 2.
  if (starts.back() != n) starts.push_back(static_cast<uint32_t>(n));
  return starts;
}

namespace {

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

bool Ascii(const unsigned char* p, size_t n) {
  uint64_t any = 0;
  size_t i = 0;
  for (uint64_t w; i + 8 <= n; i += 8) {
    std::memcpy(&w, p + i, 8);
    // High bits are gathered and tested once at the end; tail bytes land in the low byte, which
    // the mask covers too.
    any |= w;
  }
  for (; i < n; ++i) any |= p[i];
  return (any & 0x8080808080808080ull) == 0;
}

}  // namespace

bool TokenizeLine(std::string_view line, uint32_t lineNumber, std::vector<XojoToken>& out) {
  // A long line is counted first: its tokens take 32 bytes each, twice that while a growing
  // vector copies them.
  if (line.size() > 65536) out.reserve(out.size() + ReadLineTokens(line, lineNumber, out, 0).tokens);
  return ReadLineTokens(line, lineNumber, out, std::string_view::npos).continues;
}

LineRead ReadLineTokens(std::string_view line, uint32_t lineNumber, std::vector<XojoToken>& out, size_t keep) {
  const auto* p = reinterpret_cast<const unsigned char*>(line.data());
  const size_t n = line.size();
  // Columns count characters: in a line of ASCII, bytes.
  const bool ascii = Ascii(p, n);
  uint32_t column = 1;
  size_t counted = 0;
  const auto columnAt = [&](size_t at) {
    if (ascii) return static_cast<uint32_t>(at + 1);
    for (; counted < at; ++counted) column += (p[counted] & 0xC0) != 0x80;
    return column;
  };
  size_t i = 0;
  size_t tokens = 0;        // read on this line
  size_t kept = 0;          // of them appended
  bool lastIsMark = false;  // the last token read is the word "_"
  const auto push = [&](XojoToken::Kind kind, size_t end) {
    lastIsMark = kind == XojoToken::Kind::Identifier && end - i == 1 && p[i] == '_';
    ++tokens;
    if (kept < keep) {
      out.push_back({kind, line.substr(i, end - i), lineNumber, columnAt(i)});
      ++kept;
    }
    i = end;
  };
  while (i < n) {
    const unsigned char c = p[i];
    if (c == ' ' || c == '\t' || c == '\f' || c == '\v') {
      ++i;
    } else if (StartsXojoName(c)) {
      size_t j = i + 1;
      while (j < n && InXojoName(p[j])) ++j;
      if (j - i == 3 && EqualsNoCase(line.substr(i, 3), "rem")) break;
      push(XojoToken::Kind::Identifier, j);
    } else if (c == '\'' || (c == '/' && i + 1 < n && p[i + 1] == '/')) {
      break;
    } else if (c == '"') {
      size_t j = i + 1;
      while (j < n) {
        if (p[j] == '"') {
          if (j + 1 < n && p[j + 1] == '"') {
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        ++j;
      }
      push(XojoToken::Kind::String, j);  // an unclosed string runs to the line end
    } else if (IsDigit(c) || (c == '.' && i + 1 < n && IsDigit(p[i + 1]))) {
      size_t j = i + 1;
      while (j < n && (InXojoName(p[j]) || p[j] == '.')) ++j;
      push(XojoToken::Kind::Number, j);
    } else if (c == '&' && i + 1 < n && StartsXojoName(p[i + 1])) {
      size_t j = i + 2;  // &h1F, &b101, &o17, &cFF00FF, &u41
      while (j < n && InXojoName(p[j])) ++j;
      push(XojoToken::Kind::Number, j);
    } else if (c == '#' && i + 1 < n && StartsXojoName(p[i + 1])) {
      size_t j = i + 2;
      while (j < n && InXojoName(p[j])) ++j;
      push(XojoToken::Kind::Directive, j);
    } else {
      size_t j = i + 1;
      if (i + 1 < n) {
        const unsigned char d = p[i + 1];
        if ((c == '<' && (d == '>' || d == '=')) || (c == '>' && d == '=')) j = i + 2;
      }
      push(XojoToken::Kind::Operator, j);
    }
  }
  if (!lastIsMark) return {tokens, tokens > 0, false};
  if (kept == tokens) out.pop_back();  // the mark was kept
  return {tokens, tokens > 1, true};
}

}  // namespace qvzhost::audit
