/*
 * Finds the comments in an item's text that accept uses of named rules, and applies them to the
 * item's list of uses. FindSuppressions locates each marker, checks that it lies in a comment and
 * has Parse read the scope, ids and reason. ApplySuppressions then takes the suppressions in line
 * order and gets the lines each id covers from SpanOf. It marks matching uses there as accepted,
 * and collects a report for ids that are unknown or match nothing. The reports join the uses at
 * the end, sorted by line and column.
 */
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
    // "Rem" counts only as a whole word, so neither "Remove" nor "theorem" starts a comment. The
    // length test comes first because the later tests index up to i + 3.
    if ((c == 'r' || c == 'R') && i + 3 <= line.size() && EqualsNoCase(line.substr(i, 3), "rem") &&
        (i == 0 || !InXojoName(static_cast<unsigned char>(line[i - 1]))) &&
        (i + 3 == line.size() || !InXojoName(static_cast<unsigned char>(line[i + 3]))))
      return i;
  }
  return std::string_view::npos;
}

// One or more letters, then one or more digits, and nothing else: "QVZ203" passes, "reviewed" and
// "64" do not. Parse relies on this to tell where the ids stop and the reason starts.
bool IdShaped(std::string_view w) {
  size_t letters = 0;
  while (letters < w.size() && IsAsciiLetter(w[letters])) ++letters;
  if (letters == 0 || letters == w.size()) return false;
  for (size_t i = letters; i < w.size(); ++i)
    if (!IsAsciiDigit(w[i])) return false;
  return true;
}

// "accept[-file|-begin|-end] ID[, ID...] [-- | :] [reason]" after the marker and its ":"; an end
// may name no id.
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
  // Without one of these suffixes the scope stays Line. A suffix must end at a word boundary: in
  // "accept-files QVZ302" none matches, the id loop stops at the "-", and with no ids the comment
  // is no suppression.
  for (const auto& [word, scope] : {std::pair{std::string_view("-file"), Suppression::Scope::File},
                                    std::pair{std::string_view("-begin"), Suppression::Scope::Begin},
                                    std::pair{std::string_view("-end"), Suppression::Scope::End}}) {
    if (rest.size() - at >= word.size() && EqualsNoCase(rest.substr(at, word.size()), word) &&
        (rest.size() - at == word.size() || !InXojoName(static_cast<unsigned char>(rest[at + word.size()])))) {
      s.scope = scope;
      at += word.size();
      break;
    }
  }
  // Ids may be separated by commas, blanks or both. In "QVZ101, QVZ201 reviewed for" two ids are
  // taken; "reviewed" is not id-shaped, and since `at` moves only past an accepted id, the reason
  // still begins with that whole word.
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
  // Only an end may go without ids, where it closes a range of whatever rule; for the other scopes
  // nothing would be accepted.
  return !s.ids.empty() || s.scope == Suppression::Scope::End;
}

}  // namespace

std::vector<Suppression> FindSuppressions(const ItemCode& item) {
  std::vector<Suppression> found;
  const std::string_view text = item.text;
  // The marker's "-" is found with memchr (rare in code), then the letters around it.
  constexpr size_t kDash = 3;  // "qvz-audit"
  // Each "-" is tried once: memchr jumps to the next one and the loop's increment steps past it. A
  // second marker in the same comment is therefore parsed as a suppression of its own.
  for (size_t dash = kDash; dash + kMarker.size() - kDash <= text.size(); ++dash) {
    const void* hit = std::memchr(text.data() + dash, '-', text.size() - dash);
    if (hit == nullptr) break;
    dash = static_cast<size_t>(static_cast<const char*>(hit) - text.data());
    // memchr may have jumped too near the end of the text for a whole marker to fit.
    if (dash < kDash || dash + kMarker.size() - kDash > text.size()) continue;
    const size_t at = dash - kDash;
    if (!EqualsNoCase(text.substr(at, kMarker.size()), kMarker)) continue;
    const auto upper = std::upper_bound(item.lineStarts.begin(), item.lineStarts.end(), static_cast<uint32_t>(at));
    const uint32_t line = static_cast<uint32_t>(upper - item.lineStarts.begin());
    const std::string_view whole = item.Line(line);
    const size_t offset = at - item.lineStarts[line - 1];
    if (offset >= whole.size()) continue;
    const size_t comment = CommentStart(whole);
    // A marker before the comment's start is code or part of a string, so it accepts nothing.
    if (comment == std::string_view::npos || comment > offset) continue;
    Suppression s;
    s.line = line;
    s.column = Utf8Characters(whole.substr(0, offset)) + 1;
    s.ownLine = FirstNonBlank(whole) == comment;
    if (Parse(whole.substr(offset + kMarker.size()), s)) found.push_back(std::move(s));
  }
  return found;
}

namespace {

// The lines a suppression of rule `id` covers: [first, last].
struct Span {
  uint32_t first = 0, last = 0;
  uint32_t end = 0;  // the line of the end comment of a range, or 0
};

// Callers pass an `id` that FindRule knows. The comparison below needs that: two unknown ids would
// both give null and look like the same rule.
Span SpanOf(const std::vector<Suppression>& all, size_t k, std::string_view id, uint32_t lines) {
  const Suppression& s = all[k];
  switch (s.scope) {
    case Suppression::Scope::Line:
      return {s.line, s.ownLine ? s.line + 1 : s.line, 0};
    case Suppression::Scope::File:
      return {1, lines, 0};
    case Suppression::Scope::Begin:
      for (size_t e = k + 1; e < all.size(); ++e) {
        if (all[e].scope != Suppression::Scope::End) continue;
        const auto& ids = all[e].ids;
        if (ids.empty() ||
            std::any_of(ids.begin(), ids.end(), [&](const std::string& i) { return FindRule(i) == FindRule(id); }))
          return {s.line, all[e].line, all[e].line};
      }
      return {s.line, lines, 0};
    case Suppression::Scope::End:
      break;
  }
  return {};
}

const char* ScopeWord(Suppression::Scope scope) {
  switch (scope) {
    case Suppression::Scope::File:
      return "accept-file";
    case Suppression::Scope::Begin:
      return "accept-begin";
    case Suppression::Scope::End:
      return "accept-end";
    case Suppression::Scope::Line:
      break;
  }
  return "accept";
}

// Whether the begin comment at `k` of rule `rule` has `end` as its end.
bool Ends(const std::vector<Suppression>& all, size_t begin, size_t end, const Rule& rule, uint32_t lines) {
  // A range without an end comment has end 0, which equals no comment's line because lines count
  // from 1.
  return SpanOf(all, begin, rule.id, lines).end == all[end].line && all[begin].line < all[end].line;
}

}  // namespace

void ApplySuppressions(const ItemCode& item, std::vector<Use>& uses) {
  const std::vector<Suppression> suppressions = FindSuppressions(item);
  if (suppressions.empty()) return;
  const uint32_t lines = static_cast<uint32_t>(item.lineStarts.size());
  std::vector<Use> added;
  for (size_t k = 0; k < suppressions.size(); ++k) {
    const Suppression& s = suppressions[k];
    // Ids are judged one by one, so a comment naming two rules of which one is used is reported
    // for the other alone.
    std::string unknown, unused;
    for (const std::string& id : s.ids) {
      const Rule* rule = FindRule(id);
      if (rule == nullptr) {
        unknown += (unknown.empty() ? "" : ", ") + id;
        continue;
      }
      // An end accepts no uses itself. It is of use for a rule only if an earlier begin naming
      // that rule has its range closed by exactly this comment.
      if (s.scope == Suppression::Scope::End) {
        bool closes = false;
        for (size_t b = 0; b < k && !closes; ++b)
          closes = suppressions[b].scope == Suppression::Scope::Begin &&
                   std::any_of(suppressions[b].ids.begin(), suppressions[b].ids.end(),
                               [&](const std::string& i) { return FindRule(i) == rule; }) &&
                   Ends(suppressions, b, k, *rule, lines);
        if (!closes) unused += (unused.empty() ? "" : ", ") + std::string(rule->id);
        continue;
      }
      const Span span = SpanOf(suppressions, k, id, lines);
      bool used = false;
      for (Use& u : uses) {
        // Reports about suppressions cannot themselves be accepted by a suppression.
        if (u.kind == Use::Kind::Suppression || u.rule != rule->rule) continue;
        if (u.line < span.first || u.line > span.last) continue;
        used = true;
        // A guarded use is not marked accepted, but it has already counted as used, so the comment
        // that names it is not reported as stale.
        if (u.compiled == Compiled::Guarded) continue;
        // Where several suppressions cover one use, the last in line order gives the
        // justification: a line comment further down replaces the reason of an accept-file at the
        // top.
        u.accepted = true;
        u.justification = s.reason.empty() ? "accepted in the source (" + std::string(rule->id) + ")" : s.reason;
      }
      if (!used) unused += (unused.empty() ? "" : ", ") + std::string(rule->id);
    }
    // Called at most once for unknown ids and once for stale ones, so a single comment can add two
    // entries, both placed at its marker.
    const auto report = [&](RuleId rule, std::string words) {
      Found f;
      f.kind = Use::Kind::Suppression;
      f.item = &item;
      PlaceAt(f, s.line, s.column, kMarker);
      f.subject = std::string("qvz-audit: ") + ScopeWord(s.scope);
      for (size_t i = 0; i < s.ids.size(); ++i) f.subject += (i ? ", " : " ") + s.ids[i];
      f.rule = rule;
      f.finding = std::move(words);
      added.push_back(BuildUse(std::move(f), 0));  // a comment is read whatever the build
    };
    if (!unknown.empty()) report(RuleId::UnknownRule, "no rule of the audit has the id " + unknown);
    // An end without ids never enters the loop over ids above, so it is checked here: one earlier
    // begin with a known rule whose range it closes is enough.
    if (s.scope == Suppression::Scope::End && s.ids.empty()) {
      bool closes = false;
      for (size_t b = 0; b < k && !closes; ++b)
        for (const std::string& id : suppressions[b].ids)
          if (suppressions[b].scope == Suppression::Scope::Begin && FindRule(id) != nullptr &&
              Ends(suppressions, b, k, *FindRule(id), lines))
            closes = true;
      if (!closes) report(RuleId::StaleSuppression, "no accept-begin before it that it ends");
    }
    if (!unused.empty()) {
      std::string where;
      switch (s.scope) {
        case Suppression::Scope::Line:
          where = " on this line" + std::string(s.ownLine ? " or the next" : "");
          break;
        case Suppression::Scope::File:
          where = " in this item";
          break;
        case Suppression::Scope::Begin:
          where = " in the range it begins";
          break;
        case Suppression::Scope::End:
          break;
      }
      report(RuleId::StaleSuppression, s.scope == Suppression::Scope::End
                                           ? "no accept-begin of " + unused + " before it that it ends"
                                           : "no use of " + unused + where);
    }
  }
  if (added.empty()) return;
  uses.insert(uses.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
  // The sort is stable, so at the same line and column the uses already there stay before the
  // added reports, and an unknown-id report stays before the stale one of the same comment.
  std::stable_sort(uses.begin(), uses.end(),
                   [](const Use& a, const Use& b) { return a.line != b.line ? a.line < b.line : a.column < b.column; });
}

}  // namespace qvzhost::audit
