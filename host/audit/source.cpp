#include "host/audit/source.h"

#include <cstring>

namespace qvzhost::audit {

std::optional<Utf8Fault> FindUtf8Fault(std::string_view text) {
  uint32_t line = 1;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    // Eight ASCII bytes at a time; only their line ends are counted.
    while (i + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, p + i, 8);
      if (word & 0x8080808080808080ull) break;
      for (int k = 0; k < 8; ++k) line += p[i + k] == '\n';
      i += 8;
    }
    if (i >= n) break;
    const unsigned char c = p[i];
    if (c < 0x80) {
      if (c == '\n') ++line;
      ++i;
      continue;
    }
    size_t length = 0;
    uint32_t lowest = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2, lowest = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3, lowest = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4, lowest = 0x10000;
    } else {
      return Utf8Fault{line, i};
    }
    if (i + length > n) return Utf8Fault{line, i};
    uint32_t code = c & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return Utf8Fault{line, i};
      code = (code << 6) | (p[i + k] & 0x3F);
    }
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return Utf8Fault{line, i};
    i += length;
  }
  return std::nullopt;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::string_view> lines;
  lines.reserve(text.size() / 32);
  size_t start = 0;
  if (text.find('\r') == std::string_view::npos) {
    for (const char* at;
         (at = static_cast<const char*>(std::memchr(text.data() + start, '\n', text.size() - start)));) {
      const size_t end = static_cast<size_t>(at - text.data());
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || text[i] == '\r') {
      lines.push_back(text.substr(start, i - start));
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::vector<uint32_t> LineStarts(std::string_view text) {
  std::vector<uint32_t> starts;
  starts.reserve(text.size() / 32 + 2);
  size_t start = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  if (start >= text.size()) return starts;
  starts.push_back(static_cast<uint32_t>(start));
  const bool returns = text.find('\r') != std::string_view::npos;
  for (size_t i = start; i < text.size();) {
    const char* at = nullptr;
    if (!returns) {
      at = static_cast<const char*>(std::memchr(text.data() + i, '\n', text.size() - i));
      if (at == nullptr) break;
      i = static_cast<size_t>(at - text.data()) + 1;
    } else {
      if (text[i] != '\n' && text[i] != '\r') {
        ++i;
        continue;
      }
      i += text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    }
    starts.push_back(static_cast<uint32_t>(i));
  }
  if (starts.back() != text.size()) starts.push_back(static_cast<uint32_t>(text.size()));
  return starts;
}

std::string_view LineAt(std::string_view text, const std::vector<uint32_t>& starts, uint32_t number) {
  if (number < 1 || number >= starts.size()) return {};
  std::string_view line = text.substr(starts[number - 1], starts[number] - starts[number - 1]);
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

namespace {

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
      if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++column;
    }
  };
  auto push = [&](Token::Kind kind, size_t end) {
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
        if ((c == '<' && (d == '>' || d == '=')) || (c == '>' && d == '=')) j = i + 2;
      }
      push(Token::Kind::Operator, j);
    }
  }
  if (out.size() > first && IsWord(out.back(), "_")) {
    out.pop_back();
    return true;
  }
  return false;
}

}  // namespace qvzhost::audit
