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

// Names in the C locale, which the host reads its texts in.
inline bool StartsName(char c) { return IsAsciiLetter(c) || c == '_'; }
inline bool InName(char c) { return StartsName(c) || IsAsciiDigit(c); }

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
