/*
 * Checks that a text is UTF-8, cuts it into lines and turns one line into tokens. The lines
 * returned are views, so the text must outlive them. TokenizeLine appends to the caller's vector
 * and returns whether the line goes on in the next, which lets a caller join continuation lines by
 * calling it once per line with the same vector.
 */
#include "host/audit/source.h"

#include <algorithm>
#include <cstring>

namespace qvzhost::audit {

std::optional<Utf8Fault> FindUtf8Fault(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  const auto fault = [&](size_t at) {
    return Utf8Fault{
        1 + static_cast<uint32_t>(std::count(text.begin(), text.begin() + static_cast<ptrdiff_t>(at), '\n')), at};
  };
  for (size_t i = 0; i < n;) {
    // ASCII 32 bytes at a time, then 8 to come closer to the first byte that is not.
    for (uint64_t w[4]; i + 32 <= n; i += 32) {
      // Copied because the bytes need not be aligned for a uint64_t.
      std::memcpy(w, p + i, 32);
      if ((w[0] | w[1] | w[2] | w[3]) & kHigh) break;
    }
    for (uint64_t w; i + 8 <= n; i += 8) {
      std::memcpy(&w, p + i, 8);
      if (w & kHigh) break;
    }
    if (i >= n) break;
    const unsigned char c = p[i];
    // The loops above stop at a word with a high byte somewhere in it, or with fewer than 8 bytes
    // left, so this byte can still be ASCII.
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t length = 0;
    uint32_t lowest = 0;
    // C0 and C1 could only start overlong forms, 80 to BF only continue a sequence, and bytes
    // above F4 lead past 10FFFF; all of them end in the fault below. `lowest` is the smallest code
    // point that needs this length.
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2, lowest = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3, lowest = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4, lowest = 0x10000;
    } else {
      return fault(i);
    }
    // A sequence cut off by the end of the text; this also keeps the loop below within bounds.
    if (i + length > n) return fault(i);
    // Keeps the payload bits of the lead byte: the mask is 1F, 0F or 07 for lengths 2, 3 and 4. E2
    // 82 AC gives 2, then 82, then 20AC.
    uint32_t code = c & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return fault(i);
      code = (code << 6) | (p[i + k] & 0x3F);
    }
    // Well-formed bytes can still be wrong: E0 80 80 is an overlong 0, ED A0 80 the surrogate
    // D800, and F4 90 80 80 is 110000, past the last code point.
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return fault(i);
    i += length;
  }
  return std::nullopt;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::string_view> lines;
  lines.reserve(text.size() / 32);
  size_t start = 0;
  // Without any '\r' only '\n' can end a line, so memchr can do the search.
  if (text.find('\r') == std::string_view::npos) {
    for (const char* at;
         (at = static_cast<const char*>(std::memchr(text.data() + start, '\n', text.size() - start)));) {
      const size_t end = static_cast<size_t>(at - text.data());
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    // Keeps a last line that has no line end. A text ending in '\n' gets no extra empty line:
    // "a\n" is one line, "a\n\nb" three.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || text[i] == '\r') {
      lines.push_back(text.substr(start, i - start));
      // "\r\n" is one line end and a lone '\r' another, so "a\r\nb\rc" gives a, b and c.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

namespace {

// Bytes from 0x80 up count as letters, which keeps a UTF-8 name together as one identifier.
bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsAlnum(unsigned char c) { return IsLetter(c) || IsDigit(c); }
unsigned char Lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

}  // namespace

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(static_cast<unsigned char>(a[i])) != Lower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

bool IsWord(const Token& t, std::string_view word) {
  return t.kind == Token::Kind::Identifier && SameWord(t.text, word);
}

bool IsOp(const Token& t, std::string_view op) { return t.kind == Token::Kind::Operator && t.text == op; }

bool TokenizeLine(std::string_view line, uint32_t lineNumber, std::vector<Token>& out) {
  const size_t first = out.size();
  uint32_t column = 1;
  size_t i = 0;
  auto advance = [&](size_t to) {
    for (; i < to; ++i) {
      // Continuation bytes do not move the column, so columns count code points from 1, not bytes.
      if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++column;
    }
  };
  auto push = [&](Token::Kind kind, size_t end) {
    // Pushed before advancing, so that the token gets the column of its first character.
    out.push_back({kind, line.substr(i, end - i), lineNumber, column});
    advance(end);
  };
  const size_t n = line.size();
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c == ' ' || c == '\t' || c == '\f' || c == '\v') {
      advance(i + 1);
    } else if (c == '\'' || (c == '/' && i + 1 < n && line[i + 1] == '/')) {
      break;
    } else if (c == '"') {
      size_t j = i + 1;
      while (j < n) {
        if (line[j] == '"') {
          // A doubled quote stands for a quote inside the string, so "a""b" is one token, outer
          // quotes included.
          if (j + 1 < n && line[j + 1] == '"') {
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        ++j;
      }
      push(Token::Kind::String, j);  // an unclosed string runs to the line end
    } else if (IsLetter(c)) {
      size_t j = i + 1;
      while (j < n && IsAlnum(static_cast<unsigned char>(line[j]))) ++j;
      // Only the whole word starts a comment; "remove" stays an identifier.
      if (j - i == 3 && SameWord(line.substr(i, 3), "rem")) break;
      push(Token::Kind::Identifier, j);
    } else if (IsDigit(c) || (c == '.' && i + 1 < n && IsDigit(static_cast<unsigned char>(line[i + 1])))) {
      size_t j = i + 1;
      while (j < n && (IsAlnum(static_cast<unsigned char>(line[j])) || line[j] == '.')) ++j;
      push(Token::Kind::Number, j);
    } else if (c == '&' && i + 1 < n && IsLetter(static_cast<unsigned char>(line[i + 1]))) {
      size_t j = i + 2;  // &h1F, &b101, &o17, &cFF00FF, &u41
      while (j < n && IsAlnum(static_cast<unsigned char>(line[j]))) ++j;
      push(Token::Kind::Number, j);
    } else if (c == '#' && i + 1 < n && IsLetter(static_cast<unsigned char>(line[i + 1]))) {
      size_t j = i + 2;
      while (j < n && IsAlnum(static_cast<unsigned char>(line[j]))) ++j;
      push(Token::Kind::Directive, j);
    } else {
      size_t j = i + 1;
      if (i + 1 < n) {
        const char d = line[i + 1];
        // "<>", "<=" and ">=" are the two-character operators; anything else becomes a token of
        // one byte.
        if ((c == '<' && (d == '>' || d == '=')) || (c == '>' && d == '=')) j = i + 2;
      }
      push(Token::Kind::Operator, j);
    }
  }
  // The size test keeps this from taking a token of an earlier line already in `out`. A mark must
  // be a token of its own: "name_" is one identifier and does not continue the line. It is removed
  // so that the joined tokens read as one statement.
  if (out.size() > first && IsWord(out.back(), "_")) {
    out.pop_back();
    return true;
  }
  return false;
}

}  // namespace qvzhost::audit
