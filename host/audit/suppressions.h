// Uses accepted in the source, as linters allow: a comment on the line of the use, or a comment
// line of its own just before it, that names the use's rule:
//
//   c.cancel  ' qvz-audit: accept QVZ203 -- cancelling is harmless here
//   // qvz-audit: accept QVZ101, QVZ201 reviewed for the macOS build only
//
// A whole item, or a range of its lines, as ShellCheck's disable directives and ruff's file-level
// noqa allow, each with its reason:
//
//   ' qvz-audit: accept-file QVZ302 -- the declarations are reviewed
//   ' qvz-audit: accept-begin QVZ203 -- cancelling is harmless in this block
//   ...
//   ' qvz-audit: accept-end QVZ203
//
// A range runs from its begin line to the first end after it that names the rule, or that names
// none; without one, to the end of the item. A suppression that accepts no use where it applies
// (an end that closes no range included), or names an id the audit does not have, is itself
// reported (QVZ901, QVZ902), so stale ones do not pile up.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/audit/scanner.h"
#include "host/audit/uses.h"

namespace qvzhost::audit {

struct Suppression {
  enum class Scope : uint8_t { Line, File, Begin, End };
  Scope scope = Scope::Line;
  uint32_t line = 0, column = 0;  // of "qvz-audit", in characters from 1
  bool ownLine = false;           // the comment is all the line holds: a Line one covers the next line too
  std::vector<std::string> ids;   // as written
  std::string reason;
};

// The suppression comments of an item, in line order. A marker inside a string is none.
std::vector<Suppression> FindSuppressions(const ItemCode& item);

// Marks the uses of an item (in line order) that its suppressions accept and adds a use of kind
// Suppression for each suppression that accepts nothing or names an unknown id, keeping line order.
void ApplySuppressions(const ItemCode& item, std::vector<Use>& uses);

}  // namespace qvzhost::audit
