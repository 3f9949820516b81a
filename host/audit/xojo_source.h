// Xojo project source: UTF-8 check, physical lines and the tokens of one line of code. (plugin-host's
// own scripts and declarations have theirs, host/script_lexer.h.)
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/ascii.h"

namespace qvzhost::audit {

// Bad input: the message names the file (and line) and says what to do.
struct InputError {
  std::string message;
};

// The 1-based line and byte offset of the first byte that is not UTF-8, or nothing.
struct Utf8Fault {
  uint32_t line = 0;
  size_t offset = 0;
};
std::optional<Utf8Fault> FindUtf8Fault(std::string_view text);

// What one pass over an item's text finds: its line starts (as LineStarts gives them), its first
// byte that is not UTF-8 and its first NUL byte. Once a fault is found the pass ends there: the
// line starts are then incomplete. For a text of up to 4 GiB.
struct TextBytes {
  std::vector<uint32_t> lineStarts;
  std::optional<Utf8Fault> fault;
  std::optional<size_t> nul;  // its offset
};
TextBytes ReadTextBytes(std::string_view text);

// The lines of a text (line ends "\n", "\r\n" or "\r" removed), a UTF-8 byte order mark dropped.
std::vector<std::string_view> SplitLines(std::string_view text);

// The lines of a text as offsets, a UTF-8 byte order mark dropped: line n (from 1) starts at
// starts[n - 1] and ends, with its line end, at starts[n]. Lines end at "\n", or, in a text with
// any "\r", also at "\r\n" and "\r". For a text of up to 4 GiB.
std::vector<uint32_t> LineStarts(std::string_view text);

// Line n of a text, without its line end, for an n that is a line's (1 <= n < starts.size()).
inline std::string_view LineOf(std::string_view text, const std::vector<uint32_t>& starts, uint32_t number) {
  size_t end = starts[number];
  const size_t start = starts[number - 1];
  if (end > start && text[end - 1] == '\n') --end;
  if (end > start && text[end - 1] == '\r') --end;
  return std::string_view(text.data() + start, end - start);
}
// Line n of a text, without its line end; empty for an n that is no line's.
inline std::string_view LineAt(std::string_view text, const std::vector<uint32_t>& starts, uint32_t number) {
  if (number < 1 || number >= starts.size()) return {};
  return LineOf(text, starts, number);
}

struct XojoToken {
  enum class Kind : uint8_t { Identifier, Number, String, Operator, Directive };
  Kind kind = Kind::Operator;
  std::string_view text;  // Directive: "#If", "#tag"; String: with its quotes
  uint32_t line = 0;      // 1-based
  uint32_t column = 0;    // 1-based, in characters
};

// Appends the tokens of one physical line; comments ("//", "'", "Rem") end it. Gives true when
// the line ends with the continuation mark "_" (which is not appended).
bool TokenizeLine(std::string_view line, uint32_t lineNumber, std::vector<XojoToken>& out);

// The same, appending only the first `keep` tokens: the others are read, not kept, so a line
// whose tokens are not wanted costs no memory however long it is.
struct LineRead {
  size_t tokens = 0;       // read, the mark included
  bool anyToken = false;   // the line has a token besides the mark
  bool continues = false;  // it ends with the mark "_"
};
LineRead ReadLineTokens(std::string_view line, uint32_t lineNumber, std::vector<XojoToken>& out, size_t keep);

// The first and last character that is no blank (space or tab), or npos.
inline size_t FirstNonBlank(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] != ' ' && s[i] != '\t') return i;
  return std::string_view::npos;
}
inline size_t LastNonBlank(std::string_view s) {
  for (size_t i = s.size(); i > 0; --i)
    if (s[i - 1] != ' ' && s[i - 1] != '\t') return i - 1;
  return std::string_view::npos;
}

// The characters of UTF-8 text: its bytes that are no continuation byte.
// Eight bytes a step: a continuation byte (10xxxxxx) has its top bit set and the next one clear.
inline uint32_t Utf8Characters(std::string_view s) {
  constexpr uint64_t kHigh = 0x8080808080808080ull, kOnes = 0x0101010101010101ull;
  const char* p = s.data();
  const size_t size = s.size();
  size_t continuations = 0, i = 0;
  for (uint64_t w; i + 8 <= size; i += 8) {
    std::memcpy(&w, p + i, 8);
    if ((w & kHigh) == 0) continue;
    const uint64_t c = w & ~(w << 1) & kHigh;  // the top bit of each continuation byte
    continuations += ((c >> 7) * kOnes) >> 56;
  }
  for (; i < size; ++i) continuations += (static_cast<unsigned char>(p[i]) & 0xC0) == 0x80;
  return static_cast<uint32_t>(size - continuations);
}

// What a byte can be in a Xojo name: its first byte (a letter, "_" or part of a UTF-8 sequence) or a
// later one (those and digits).
namespace name_bytes {
constexpr uint8_t kStarts = 1, kContinues = 2;
inline constexpr auto kTable = [] {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
    const bool digit = c >= '0' && c <= '9';
    t[static_cast<size_t>(c)] = static_cast<uint8_t>((letter ? kStarts : 0) | (letter || digit ? kContinues : 0));
  }
  return t;
}();
}  // namespace name_bytes
inline bool StartsXojoName(unsigned char c) { return name_bytes::kTable[c] & name_bytes::kStarts; }
inline bool InXojoName(unsigned char c) { return name_bytes::kTable[c] & name_bytes::kContinues; }

// An identifier spelled `word`, any case.
inline bool IsWord(const XojoToken& t, std::string_view word) {
  return t.kind == XojoToken::Kind::Identifier && EqualsNoCase(t.text, word);
}
inline bool IsOp(const XojoToken& t, std::string_view op) {
  return t.kind == XojoToken::Kind::Operator && t.text == op;
}

}  // namespace qvzhost::audit
