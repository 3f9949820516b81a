/*
 * Cuts one script statement into tokens for the parser. Next skips blanks, picks the token's kind
 * from its first character and moves past it, while NextIs looks ahead without moving. Bad input
 * is not thrown: it comes back as a Bad token whose text is the message, and Describe words a
 * token for the parser's errors. Literals carry both their value and their spelling in the source.
 */
#include "host/script_lexer.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace qvzhost::script_lexer {

namespace {

std::string Quoted(std::string_view text) {
  std::string s;
  s.reserve(text.size() + 2);
  s += '\'';
  s += text;
  s += '\'';
  return s;
}

}  // namespace

// The caller supplies the words for the end of input. Literals are quoted as they were spelled, so
// &hFF is not shown as 255.
std::string Describe(const ScriptToken& t, const char* end) {
  switch (t.kind) {
    case ScriptToken::Kind::End:
      return end;
    case ScriptToken::Kind::Identifier:
    case ScriptToken::Kind::Punct:
      return Quoted(t.text);
    case ScriptToken::Kind::Literal:
      return Quoted(t.literal.spelling);
    case ScriptToken::Kind::Bad:
      return std::string(t.text);
  }
  return "?";
}

bool ScriptLexer::NextIs(char c) const {
  size_t at = pos_;
  while (at < text_.size() && (text_[at] == ' ' || text_[at] == '\t' || text_[at] == '\r')) ++at;
  // In "x.copy" the '.' counts as punctuation, but in "x.5" it does not, because Next would read
  // .5 as a number.
  if (at >= text_.size() || text_[at] != c) return false;
  // A '.' before a digit begins a number; every other punctuation character is a token of its own.
  return c != '.' || at + 1 >= text_.size() || !IsAsciiDigit(text_[at + 1]);
}

ScriptToken ScriptLexer::Next() {
  while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r')) ++pos_;
  ScriptToken t;
  t.start = pos_;
  // At the end the token goes back as constructed, which callers read as End; calling again gives
  // the same answer.
  if (pos_ >= text_.size()) return t;
  const size_t start = pos_;
  const auto c = static_cast<unsigned char>(text_[pos_]);
  if (StartsScriptName(static_cast<char>(c))) {
    while (pos_ < text_.size() && InScriptName(text_[pos_])) ++pos_;
    const std::string_view word = text_.substr(start, pos_ - start);
    // These words become literals in any letter case, so they cannot serve as variable names.
    if (EqualsNoCase(word, "nil") || EqualsNoCase(word, "true") || EqualsNoCase(word, "false")) {
      t.kind = ScriptToken::Kind::Literal;
      t.literal.spelling = word;
      if (EqualsNoCase(word, "nil")) {
        t.literal.kind = Literal::Kind::Nil;
      } else {
        t.literal.kind = Literal::Kind::Boolean;
        t.literal.boolean = EqualsNoCase(word, "true");
      }
      return t;
    }
    t.kind = ScriptToken::Kind::Identifier;
    t.text = word;
    return t;
  }
  if (c == '"') {
    std::string value;
    ++pos_;
    for (;;) {
      if (pos_ >= text_.size()) {
        t.kind = ScriptToken::Kind::Bad;
        t.text = "unterminated text literal";
        return t;
      }
      if (text_[pos_] == '"') {
        // A doubled quote stands for one and does not end the text: "a""b" holds a"b. Backslashes
        // have no special meaning.
        if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
          value += '"';
          pos_ += 2;
          continue;
        }
        ++pos_;
        break;
      }
      value += text_[pos_++];
    }
    t.kind = ScriptToken::Kind::Literal;
    t.literal.kind = Literal::Kind::String;
    t.literal.text = std::move(value);
    t.literal.spelling = std::string(text_.substr(start, pos_ - start));
    return t;
  }
  // A sign belongs to the number only when a digit, '&' or '.' follows directly. "-5" is one
  // literal, while "- 5" gives a '-' token first.
  const bool sign =
      (c == '-' || c == '+') && pos_ + 1 < text_.size() &&
      (std::isdigit(static_cast<unsigned char>(text_[pos_ + 1])) || text_[pos_ + 1] == '&' || text_[pos_ + 1] == '.');
  if (std::isdigit(c) || sign || c == '&' ||
      (c == '.' && pos_ + 1 < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_ + 1])))) {
    bool negative = false;
    if (sign) {
      negative = c == '-';
      ++pos_;
    }
    t.kind = ScriptToken::Kind::Literal;
    if (pos_ < text_.size() && text_[pos_] == '&') {
      ++pos_;
      if (pos_ >= text_.size() || (text_[pos_] != 'h' && text_[pos_] != 'H')) {
        t.kind = ScriptToken::Kind::Bad;
        t.text = "bad number";
        return t;
      }
      ++pos_;
      const size_t digits = pos_;
      while (pos_ < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
      uint64_t v = 0;
      auto r = std::from_chars(text_.data() + digits, text_.data() + pos_, v, 16);
      // Refuses "&h" without digits and values that need more than 64 bits.
      if (digits == pos_ || r.ec != std::errc()) {
        t.kind = ScriptToken::Kind::Bad;
        t.text = "bad hexadecimal number";
        return t;
      }
      t.literal.kind = Literal::Kind::Integer;
      // The digits are the integer's 64 bits; a minus negates them in two's complement (-&h8000000000000000
      // is the smallest integer, as &h8000000000000000 is).
      t.literal.integer = static_cast<int64_t>(negative ? 0 - v : v);
    } else {
      const size_t digits = pos_;
      bool real = false;
      // Collects the characters loosely and leaves the strict check to strtod. "1.2.3" stops at
      // the second '.', leaving .3 as a separate token, while "1e5e5" is taken whole and refused
      // below.
      while (pos_ < text_.size()) {
        char d = text_[pos_];
        if (std::isdigit(static_cast<unsigned char>(d))) {
          ++pos_;
        } else if (d == '.' && !real) {
          real = true;
          ++pos_;
        } else if ((d == 'e' || d == 'E') && pos_ + 1 < text_.size()) {
          real = true;
          ++pos_;
          // In range, because the condition above made sure that a character follows the 'e'.
          if (text_[pos_] == '-' || text_[pos_] == '+') ++pos_;
        } else {
          break;
        }
      }
      const std::string_view number = text_.substr(digits, pos_ - digits);
      if (real) {
        const std::string copy(number);  // strtod wants the end of the text
        char* end = nullptr;
        double v = std::strtod(copy.c_str(), &end);
        // strtod must use the whole text, so "1e," fails on its dangling 'e'; a value too large
        // for a double, such as 1e999, fails as infinite.
        if (end == nullptr || *end != '\0' || !std::isfinite(v)) {
          t.kind = ScriptToken::Kind::Bad;
          t.text = "bad number";
          return t;
        }
        t.literal.kind = Literal::Kind::Double;
        t.literal.real = negative ? -v : v;
      } else {
        uint64_t v = 0;
        auto r = std::from_chars(number.data(), number.data() + number.size(), v);
        // The limit is one higher with a minus: -9223372036854775808 fits, 9223372036854775808
        // does not.
        if (r.ec != std::errc() || v > (negative ? 0x8000000000000000ull : 0x7FFFFFFFFFFFFFFFull)) {
          t.kind = ScriptToken::Kind::Bad;
          t.text = "integer out of range";
          return t;
        }
        t.literal.kind = Literal::Kind::Integer;
        // Negated while still unsigned, since negating the smallest integer as a signed value
        // would overflow.
        t.literal.integer = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
      }
    }
    t.literal.spelling = std::string(text_.substr(start, pos_ - start));
    return t;
  }
  // Every other character becomes a token of its own, even one the language has no use for, such
  // as '@'; the parser then reports it with its position.
  ++pos_;
  t.kind = ScriptToken::Kind::Punct;
  t.text = text_.substr(start, 1);
  return t;
}

}  // namespace qvzhost::script_lexer
