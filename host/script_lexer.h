// The tokens of plugin-host's own texts, its scripts and the member declarations it calls by:
// shared by the declaration parser and the script reader. (Xojo project source has its own
// tokenizer, host/audit/xojo_source.h.)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/declaration.h"

namespace qvzhost::script_lexer {

struct ScriptToken {
  enum class Kind { End, Identifier, Literal, Punct, Bad };
  Kind kind = Kind::End;
  std::string_view text;  // identifier or punctuation char (in the lexed text), or the error for Bad
  Literal literal;
  size_t start = 0;  // offset of its first character in the text (End: of the end)
};

// Names in the C locale, which the host reads its texts in: ASCII letters, digits and "_".
inline bool StartsScriptName(char c) { return IsAsciiLetter(c) || c == '_'; }
inline bool InScriptName(char c) { return StartsScriptName(c) || IsAsciiDigit(c); }

// A token as an error message names it; `end` names the end of the text.
std::string Describe(const ScriptToken& t, const char* end);

class ScriptLexer {
 public:
  explicit ScriptLexer(std::string_view text, size_t at = 0) : text_(text), pos_(at) {}
  ScriptToken Next();
  ScriptToken Peek() {
    size_t at = pos_;
    ScriptToken t = Next();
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

}  // namespace qvzhost::script_lexer
