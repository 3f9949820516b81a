/*
 * Narrows an audit report to chosen rules and levels. Option text is parsed into upper-case id
 * prefixes and a severity, prefix lengths then decide whether a rule is selected, and uses that
 * fail either test are marked in place, so the list keeps its size and order.
 */
#include "host/audit/selection.h"

namespace qvzhost::audit {

namespace {

// The length of the longest entry of `list` that `id` starts with, or -1.
int Longest(const std::vector<std::string>& list, std::string_view id) {
  // -1 means no match, kept apart from 0, the length an empty entry matches with.
  int best = -1;
  for (const std::string& p : list)
    if (id.substr(0, p.size()) == p && static_cast<int>(p.size()) > best) best = static_cast<int>(p.size());
  return best;
}

}  // namespace

void LeaveOut(const RuleSelection& selection, Severity minLevel, std::vector<Use>& uses) {
  for (Use& u : uses) {
    if (!u.Reported()) continue;
    if (!selection.Selected(RuleOf(u.rule)))
      u.leftOut = Use::LeftOut::Ignored;
    else if (ReportedLevel(u) < minLevel)
      u.leftOut = Use::LeftOut::BelowLevel;
  }
}

bool RuleSelection::Selected(const Rule& rule) const {
  const int selected = select.empty() ? 0 : Longest(select, rule.id);
  // With select QVZ2 and ignore QVZ203, rule QVZ203 scores 4 against 6 and is out, while QVZ201
  // scores 4 against -1 and stays.
  return selected >= 0 && Longest(ignore, rule.id) < selected;
}

std::optional<std::string> ParseRuleList(std::string_view text, std::vector<std::string>& out) {
  size_t at = 0;
  for (;;) {
    const size_t comma = std::min(text.find(',', at), text.size());
    std::string_view item = text.substr(at, comma - at);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    std::string id;
    for (char c : item) id += c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    // An empty item would be a prefix of every id, so "QVZ1," is refused.
    bool known = !id.empty();
    if (known) {
      known = false;
      for (const Rule& r : kRules) known = known || r.id.substr(0, id.size()) == id;
    }
    if (!known) {
      std::string why = "'";
      why.append(item).append("' is no rule id or prefix of one (QVZ101, QVZ2, ...)");
      return why;
    }
    out.push_back(std::move(id));
    if (comma == text.size()) return std::nullopt;
    at = comma + 1;
  }
}

std::optional<Severity> ParseLevel(std::string_view text) {
  for (Severity s : {Severity::Note, Severity::Warning, Severity::Error})
    if (text == LevelName(s)) return s;
  return std::nullopt;
}

}  // namespace qvzhost::audit
