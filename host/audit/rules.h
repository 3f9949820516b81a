// The readiness report's rules: one table, a stable id each. Every use that is reported names its
// rule in every format; an id never changes meaning once shipped (add a rule, never reuse one).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qvzhost::audit {

enum class Severity : uint8_t { Note, Warning, Error };

enum class RuleId : uint8_t {
  Raises,
  NilResult,
  HostRefuses,
  RaisesForNil,
  OverloadRaises,
  ReturnsNil,
  FixedAnswer,
  DoesNothing,
  NeverFires,
  OverloadsFixed,
  InertObject,
  Declaration,
  Subclass,
  Constant,
  StaleSuppression,
  UnknownRule,
};

struct Rule {
  RuleId rule;
  std::string_view id;    // "QVZ101": what suppressions, baselines and SARIF name
  std::string_view name;  // a short name: "raises"
  Severity level;
  std::string_view text;        // what the rule finds
  std::string_view suggestion;  // what to do; empty for a note
};

// In RuleId order; the Help page explains each at the anchor of its id ("#QVZ101").
inline constexpr std::array<Rule, 16> kRules{{
    {RuleId::Raises, "QVZ101", "raises", Severity::Error, "The use raises an exception on Windows and Linux.",
     "guard the code with #If TargetMacOS"},
    {RuleId::NilResult, "QVZ102", "member-of-nil", Severity::Error,
     "The use calls a member of a result that is Nil on Windows and Linux, so it raises NilObjectException.",
     "check the result for Nil before using it, or guard the code with #If TargetMacOS"},
    {RuleId::HostRefuses, "QVZ103", "host-refuses", Severity::Error, "The host refuses the call.",
     "guard the code with #If TargetMacOS"},
    {RuleId::RaisesForNil, "QVZ104", "raises-for-nil-argument", Severity::Warning,
     "The constructor raises NilObjectException when an object argument is Nil, and creates an inert object "
     "otherwise.",
     "make sure the argument is not Nil, or guard the code with #If TargetMacOS"},
    {RuleId::OverloadRaises, "QVZ105", "overload-may-raise", Severity::Error,
     "The arguments do not tell which overload runs, and at least one of those that fit raises.",
     "guard the code with #If TargetMacOS"},
    {RuleId::ReturnsNil, "QVZ201", "returns-nil", Severity::Warning, "The use gives Nil on Windows and Linux.",
     "check the result for Nil, or guard the code with #If TargetMacOS"},
    {RuleId::FixedAnswer, "QVZ202", "fixed-answer", Severity::Warning,
     "The use gives the same fixed answer whatever happened before (0, False, an empty string, -1).",
     "the answer is fixed on Windows and Linux: guard the code with #If TargetMacOS"},
    {RuleId::DoesNothing, "QVZ203", "does-nothing", Severity::Warning,
     "The use does nothing on Windows and Linux: no request is sent, nothing is stored.",
     "it has no effect on Windows and Linux: guard the code with #If TargetMacOS"},
    {RuleId::NeverFires, "QVZ204", "event-never-fires", Severity::Warning,
     "An event handler for an event that never fires on Windows and Linux.",
     "do not wait for it on Windows and Linux: guard what depends on it with #If TargetMacOS"},
    {RuleId::OverloadsFixed, "QVZ205", "overloads-fixed-answers", Severity::Warning,
     "The arguments do not tell which overload runs; each gives a fixed answer or does nothing.",
     "the answer is fixed on Windows and Linux: guard the code with #If TargetMacOS"},
    {RuleId::InertObject, "QVZ301", "inert-object", Severity::Note,
     "The use works on an inert object: it is created, or keeps what is assigned.", ""},
    {RuleId::Declaration, "QVZ302", "declaration", Severity::Note,
     "A declaration of a variable, parameter, property or control of the class: it runs nothing by itself.", ""},
    {RuleId::Subclass, "QVZ303", "subclass", Severity::Note,
     "A project class that inherits the class: its members and events are inert here.", ""},
    {RuleId::Constant, "QVZ304", "constant", Severity::Note, "A constant of the class: the same on every platform.",
     ""},
    {RuleId::StaleSuppression, "QVZ901", "unused-suppression", Severity::Warning,
     "A suppression comment that accepts no use on its line or the next.",
     "remove the comment, or name the rule of the use it is for"},
    {RuleId::UnknownRule, "QVZ902", "unknown-rule", Severity::Warning,
     "A suppression comment names a rule id the audit does not have.",
     "name a rule id the audit reports (plugin-host help audit lists them)"},
}};

inline constexpr bool kRulesInOrder = [] {
  for (size_t i = 0; i < kRules.size(); ++i)
    if (static_cast<size_t>(kRules[i].rule) != i) return false;
  return true;
}();
static_assert(kRulesInOrder, "kRules is indexed by RuleId");

inline const Rule& RuleOf(RuleId r) { return kRules[static_cast<size_t>(r)]; }
inline size_t RuleIndex(RuleId r) { return static_cast<size_t>(r); }

// "error", "warning" or "note", as every report and the Help page name a level.
constexpr const char* LevelName(Severity s) {
  return s == Severity::Error ? "error" : s == Severity::Warning ? "warning" : "note";
}

// The rule with this id ("QVZ101", any letter case), or null.
inline const Rule* FindRule(std::string_view id) {
  for (const Rule& r : kRules) {
    if (r.id.size() != id.size()) continue;
    bool same = true;
    for (size_t i = 0; i < id.size() && same; ++i) {
      const char c = id[i] >= 'a' && id[i] <= 'z' ? static_cast<char>(id[i] - 32) : id[i];
      same = c == r.id[i];
    }
    if (same) return &r;
  }
  return nullptr;
}

// Where the Help page explains a rule, relative to the plugin package in Xojo's Plugins folder.
inline constexpr std::string_view kRuleHelpPage = "QVZURLLoading/IDE%20Resources/Help/index.html";

}  // namespace qvzhost::audit
