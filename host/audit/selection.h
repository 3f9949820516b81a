// Which rules and levels a report lists (--select, --ignore, --min-level), and the configuration
// file that gives them for a project (qvz-audit.json).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/audit/rules.h"
#include "host/audit/use.h"

namespace qvzhost::audit {

// Rule ids and prefixes of ids ("QVZ203", "QVZ2", "qvz"), upper case. A rule is selected when the
// longest of them that it starts with is in `select` (an empty `select` is every rule, as ""), and
// not when it is in `ignore`; an ignore wins over a select of the same length.
struct RuleSelection {
  std::vector<std::string> select, ignore;
  bool Selected(const Rule& rule) const;
};

// Marks the reported uses a report leaves out: of a rule not selected, or below `minLevel`. They
// are still counted, and change no exit status.
void LeaveOut(const RuleSelection& selection, Severity minLevel, std::vector<Use>& uses);

// "QVZ1,QVZ203" (blanks around each allowed) into `out`; each must be an id or a prefix of one. Null,
// or the message for the first that is not.
std::optional<std::string> ParseRuleList(std::string_view text, std::vector<std::string>& out);

// "note", "warning" or "error".
std::optional<Severity> ParseLevel(std::string_view text);

}  // namespace qvzhost::audit
