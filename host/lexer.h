// Tokens shared by the declaration parser and the script reader.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/declaration.h"

namespace qvzhost::lex {

struct Token {
  enum class Kind { End, Identifier, Literal, Punct, Bad };
  Kind kind = Kind::End;
  std::string_view text;  // identifier or punctuation char (in the lexed text), or the error for Bad
  Literal literal;
  size_t start = 0;  // offset of its first character in the text (End: of the end)
};

// Character classes of the C locale, which the host reads its texts in.
inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool StartsName(char c) { return IsLetter(c) || c == '_'; }
inline bool InName(char c) { return StartsName(c) || IsDigit(c); }

// A token as an error message names it; `end` names the end of the text.
std::string Describe(const Token& t, const char* end);

class Lexer {
 public:
  explicit Lexer(std::string_view text, size_t at = 0) : text_(text), pos_(at) {}
  Token Next();
  Token Peek() {
    size_t at = pos_;
    Token t = Next();
    pos_ = at;
    return t;
  }
  // Whether the next token is the punctuation `c`, without reading it (Peek for one character).
  bool NextIs(char c) const;
  size_t Position() const { return pos_; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace qvzhost::lex
