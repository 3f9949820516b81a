// The statements of an item's code blocks, each under its #If state: a block's first line, its
// other statements, and its body, whose lines are joined at continuation marks and mostly passed
// over in bulk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "host/audit/scanner.h"
#include "host/audit/statement_shapes.h"

namespace qvzhost::audit {

// The tokens of a statement; those of a text statement are put in `scratch` and stay valid until
// it is used again.
std::span<const XojoToken> StatementTokens(const ItemCode& item, const Statement& s, std::vector<XojoToken>& scratch);

// What reads the statements a walk gives it.
class StatementReader {
 public:
  static constexpr size_t kNone = std::string_view::npos;

  // In the item's text from `from` (a line start) to `end`, the first place where a statement may
  // hold something: a "." after a name (see FindDotAfterName) or "As"/"New" before a type (see
  // FindAsOrNewBeforeType), or kNone. The statements before it are passed over unread.
  virtual size_t NextDot(size_t from, size_t end) const = 0;
  virtual size_t NextAsOrNew(size_t from, size_t end) const = 0;
  // Changes whenever the answers of NextDot may have changed (a name became known).
  virtual uint64_t NamesKnown() const = 0;

  // A method or event handler's first line, its shape read.
  virtual void Header(const Statement& s, std::span<const XojoToken> t, const HeaderShape& shape) = 0;
  // Any other statement, its tokens `t` (valid for the call).
  virtual void Read(const Statement& s, std::span<const XojoToken> t) = 0;

 protected:
  ~StatementReader() = default;
};

// Gives `reader` the statements of a code block `b` of `item` in order: the first line (to
// Header when it is one, else to Read), the other statements, then the body's statements that
// may hold something, "#If COND Then STATEMENT" lines included. `scratch` holds the tokens.
void WalkCode(const ItemCode& item, const Block& b, StatementReader& reader, std::vector<XojoToken>& scratch);

}  // namespace qvzhost::audit
