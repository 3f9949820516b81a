#include "host/audit/suppressions.h"

#include <algorithm>
#include <cstring>

namespace qvzhost::audit {

namespace {

constexpr std::string_view kMarker = "qvz-audit";

// Where the comment of a line starts ("//", "'" or "Rem" outside a string), or npos.
size_t CommentStart(std::string_view line) {
  bool inString = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      inString = !inString;  // "" inside a string closes and opens it again
      continue;
    }
    if (inString) continue;
    if (c == '\'') return i;
    if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') return i;
    if ((c == 'r' || c == 'R') && i + 3 <= line.size() && EqualsNoCase(line.substr(i, 3), "rem") &&
        (i == 0 || !InXojoName(static_cast<unsigned char>(line[i - 1]))) &&
        (i + 3 == line.size() || !InXojoName(static_cast<unsigned char>(line[i + 3]))))
      return i;
  }
  return std::string_view::npos;
}

bool IdShaped(std::string_view w) {
  size_t letters = 0;
  while (letters < w.size() && IsAsciiLetter(w[letters])) ++letters;
  if (letters == 0 || letters == w.size()) return false;
  for (size_t i = letters; i < w.size(); ++i)
    if (!IsAsciiDigit(w[i])) return false;
  return true;
}

// "accept ID[, ID...] [-- | :] [reason]" after the marker and its ":".
bool Parse(std::string_view rest, Suppression& s) {
  size_t at = 0;
  auto blanks = [&] {
    while (at < rest.size() && (rest[at] == ' ' || rest[at] == '\t')) ++at;
  };
  blanks();
  if (at >= rest.size() || rest[at] != ':') return false;
  ++at;
  blanks();
  if (rest.size() - at < 6 || !EqualsNoCase(rest.substr(at, 6), "accept")) return false;
  at += 6;
  for (;;) {
    blanks();
    if (at < rest.size() && rest[at] == ',') {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < rest.size() && (IsAsciiLetter(rest[end]) || IsAsciiDigit(rest[end]))) ++end;
    const std::string_view word = rest.substr(at, end - at);
    if (!IdShaped(word)) break;
    s.ids.emplace_back(word);
    at = end;
  }
  blanks();
  if (rest.substr(at, 2) == "--") at += 2;
  if (at < rest.size() && rest[at] == ':') ++at;
  blanks();
  s.reason = std::string(rest.substr(at));
  while (!s.reason.empty() && (s.reason.back() == ' ' || s.reason.back() == '\t')) s.reason.pop_back();
  return !s.ids.empty();
}

}  // namespace

std::vector<Suppression> FindSuppressions(const ItemCode& item) {
  std::vector<Suppression> found;
  const std::string_view text = item.text;
  // The marker's "-" is found with memchr (rare in code), then the letters around it.
  constexpr size_t kDash = 3;  // "qvz-audit"
  for (size_t dash = kDash; dash + kMarker.size() - kDash <= text.size(); ++dash) {
    const void* hit = std::memchr(text.data() + dash, '-', text.size() - dash);
    if (hit == nullptr) break;
    dash = static_cast<size_t>(static_cast<const char*>(hit) - text.data());
    if (dash < kDash || dash + kMarker.size() - kDash > text.size()) continue;
    const size_t at = dash - kDash;
    if (!EqualsNoCase(text.substr(at, kMarker.size()), kMarker)) continue;
    const auto upper = std::upper_bound(item.lineStarts.begin(), item.lineStarts.end(), static_cast<uint32_t>(at));
    const uint32_t line = static_cast<uint32_t>(upper - item.lineStarts.begin());
    const std::string_view whole = item.Line(line);
    const size_t offset = at - item.lineStarts[line - 1];
    if (offset >= whole.size()) continue;
    const size_t comment = CommentStart(whole);
    if (comment == std::string_view::npos || comment > offset) continue;
    Suppression s;
    s.line = line;
    s.column = Utf8Characters(whole.substr(0, offset)) + 1;
    s.ownLine = FirstNonBlank(whole) == comment;
    if (Parse(whole.substr(offset + kMarker.size()), s)) found.push_back(std::move(s));
  }
  return found;
}

void ApplySuppressions(const ItemCode& item, std::vector<Use>& uses) {
  const std::vector<Suppression> suppressions = FindSuppressions(item);
  if (suppressions.empty()) return;
  std::vector<Use> added;
  for (const Suppression& s : suppressions) {
    std::string unknown, unused;
    for (const std::string& id : s.ids) {
      const Rule* rule = FindRule(id);
      if (rule == nullptr) {
        unknown += (unknown.empty() ? "" : ", ") + id;
        continue;
      }
      bool used = false;
      for (Use& u : uses) {
        if (u.kind == Use::Kind::Suppression || u.rule != rule->rule) continue;
        if (u.line != s.line && !(s.ownLine && u.line == s.line + 1)) continue;
        used = true;
        if (u.compiled == Compiled::Guarded) continue;
        u.accepted = true;
        u.justification = s.reason.empty() ? "accepted in the source (" + std::string(rule->id) + ")" : s.reason;
      }
      if (!used) unused += (unused.empty() ? "" : ", ") + std::string(rule->id);
    }
    const auto report = [&](RuleId rule, std::string words) {
      Found f;
      f.kind = Use::Kind::Suppression;
      f.item = &item;
      PlaceAt(f, s.line, s.column, kMarker);
      f.subject = "qvz-audit: accept";
      for (size_t i = 0; i < s.ids.size(); ++i) f.subject += (i ? ", " : " ") + s.ids[i];
      f.rule = rule;
      f.finding = std::move(words);
      added.push_back(BuildUse(std::move(f), 0));  // a comment is read whatever the build
    };
    if (!unknown.empty()) report(RuleId::UnknownRule, "no rule of the audit has the id " + unknown);
    if (!unused.empty())
      report(RuleId::StaleSuppression, "no use of " + unused + " on this line" + (s.ownLine ? " or the next" : ""));
  }
  if (added.empty()) return;
  uses.insert(uses.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
  std::stable_sort(uses.begin(), uses.end(),
                   [](const Use& a, const Use& b) { return a.line != b.line ? a.line < b.line : a.column < b.column; });
}

}  // namespace qvzhost::audit
