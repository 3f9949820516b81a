// The readiness report's rules: one table, a stable id each. Every use that is reported names its
// rule in every format; an id never changes meaning once shipped (add a rule, never reuse one).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qvzhost::audit {

// Severities run from mildest to gravest. Each row of kRules carries one as its rule's level, and
// LevelName turns it into the word a report prints. LevelName tests for Error and Warning by name
// and lets everything else fall through, so a level added here would print as "note" until it gets
// a branch there.
enum class Severity : uint8_t { Note, Warning, Error };

// The enumerators count up from 0 without gaps, and that number is the rule's row in kRules. It is
// unrelated to the digits of the public id: ReturnsNil is 5, while its id is "QVZ201". Do not give
// an enumerator a value of its own or move one without moving its row. A new rule needs three
// edits together: an enumerator, a row at the same position and a larger array size.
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
  // This rule and the next are about suppression comments themselves, not about a use of a class.
  StaleSuppression,
  UnknownRule,
};

// One row of the table. The text members are views and own nothing. The rows of kRules view string
// literals, which last as long as the program; a Rule filled from a temporary string would be left
// pointing at freed memory.
struct Rule {
  // Repeats the row's own position, so that kRulesInOrder can compare the two at compile time.
  RuleId rule;
  // Must be written in upper case: FindRule raises only the letters of the id it is given, so a
  // lower-case letter here could never match.
  std::string_view id;    // "QVZ101": what suppressions, baselines and SARIF name
  std::string_view name;  // a short name: "raises"
  // The rule's default level, which SARIF lists as its defaultConfiguration. A single result takes
  // its level from ReportedLevel instead.
  Severity level;
  // A full sentence with its full stop, because the SARIF help puts the description straight after
  // it.
  std::string_view text;        // what the rule finds
  // Written without a capital or a final full stop: reports put it after words such as
  // "Suggestion: ", and RuleHelp adds the full stop itself.
  std::string_view suggestion;  // what to do; empty for a note
  // What the rule means for the project's users on Windows and Linux, and why: SARIF's
  // fullDescription and help.
  std::string_view description;
};

// In RuleId order; the Help page explains each at the anchor of its id ("#QVZ101").
inline constexpr std::array<Rule, 16> kRules{{
    {RuleId::Raises, "QVZ101", "raises", Severity::Error, "The use raises an exception on Windows and Linux.",
     "guard the code with #If TargetMacOS",
     "The plugin's classes work on macOS only; on Windows and Linux this member raises an exception, so the app stops "
     "with an unhandled exception where the code runs."},
    {RuleId::NilResult, "QVZ102", "member-of-nil", Severity::Error,
     "The use calls a member of a result that is Nil on Windows and Linux, so it raises NilObjectException.",
     "check the result for Nil before using it, or guard the code with #If TargetMacOS",
     "On Windows and Linux the member before gives Nil, and calling a member of Nil raises NilObjectException: the app "
     "stops there unless the code checks for Nil."},
    {RuleId::HostRefuses, "QVZ103", "host-refuses", Severity::Error, "The host refuses the call.",
     "guard the code with #If TargetMacOS",
     "The plugin asks the host for something it does not do on Windows and Linux, and the host refuses: the call fails "
     "there whatever its arguments."},
    {RuleId::RaisesForNil, "QVZ104", "raises-for-nil-argument", Severity::Warning,
     "The constructor raises NilObjectException when an object argument is Nil, and creates an inert object "
     "otherwise.",
     "make sure the argument is not Nil, or guard the code with #If TargetMacOS",
     "On Windows and Linux the constructor makes an object that does nothing, but raises NilObjectException first when "
     "an object argument is Nil."},
    {RuleId::OverloadRaises, "QVZ105", "overload-may-raise", Severity::Error,
     "The arguments do not tell which overload runs, and at least one of those that fit raises.",
     "guard the code with #If TargetMacOS",
     "More than one overload fits the arguments as the audit reads them, and at least one of them raises on Windows "
     "and Linux: the audit cannot tell whether this call raises."},
    {RuleId::ReturnsNil, "QVZ201", "returns-nil", Severity::Warning, "The use gives Nil on Windows and Linux.",
     "check the result for Nil, or guard the code with #If TargetMacOS",
     "On Windows and Linux the member gives Nil instead of an object: code that uses the result without checking it "
     "raises NilObjectException later."},
    {RuleId::FixedAnswer, "QVZ202", "fixed-answer", Severity::Warning,
     "The use gives the same fixed answer whatever happened before (0, False, an empty string, -1).",
     "the answer is fixed on Windows and Linux: guard the code with #If TargetMacOS",
     "On Windows and Linux the member gives the same answer whatever happened before, so code that decides by it takes "
     "the same branch every time."},
    {RuleId::DoesNothing, "QVZ203", "does-nothing", Severity::Warning,
     "The use does nothing on Windows and Linux: no request is sent, nothing is stored.",
     "it has no effect on Windows and Linux: guard the code with #If TargetMacOS",
     "On Windows and Linux the member does nothing: no request is sent, nothing is stored, and code that waits for its "
     "effect waits in vain."},
    {RuleId::NeverFires, "QVZ204", "event-never-fires", Severity::Warning,
     "An event handler for an event that never fires on Windows and Linux.",
     "do not wait for it on Windows and Linux: guard what depends on it with #If TargetMacOS",
     "The plugin never raises this event on Windows and Linux: what the handler does never happens there."},
    {RuleId::OverloadsFixed, "QVZ205", "overloads-fixed-answers", Severity::Warning,
     "The arguments do not tell which overload runs; each gives a fixed answer or does nothing.",
     "whichever overload runs, it gives a fixed answer or does nothing on Windows and Linux: guard the code with #If "
     "TargetMacOS",
     "More than one overload fits the arguments as the audit reads them; on Windows and Linux each gives a fixed "
     "answer or does nothing."},
    {RuleId::InertObject, "QVZ301", "inert-object", Severity::Note,
     "The use works on an inert object: it is created, or keeps what is assigned.", "",
     "The object is inert on Windows and Linux: creating it and setting its properties work, but it does nothing by "
     "itself. Listed so the uses are known; nothing to change."},
    {RuleId::Declaration, "QVZ302", "declaration", Severity::Note,
     "A declaration of a variable, parameter, property or control of the class: it runs nothing by itself.", "",
     "A declaration runs nothing: listed so every place that names the class is known; nothing to change."},
    {RuleId::Subclass, "QVZ303", "subclass", Severity::Note,
     "A project class that inherits the class: its members and events are inert here.", "",
     "A project class that inherits the plugin's class inherits what it does on Windows and Linux: its members and "
     "events are inert there. Nothing to change by itself."},
    {RuleId::Constant, "QVZ304", "constant", Severity::Note, "A constant of the class: the same on every platform.", "",
     "A constant has the same value on every platform: nothing to change."},
    {RuleId::StaleSuppression, "QVZ901", "unused-suppression", Severity::Warning,
     "A suppression comment that accepts no use on its line or the next.",
     "remove the comment, or name the rule of the use it is for",
     "A suppression comment that accepts nothing hides no finding today and would hide a new one later: remove it, or "
     "correct the rule it names."},
    {RuleId::UnknownRule, "QVZ902", "unknown-rule", Severity::Warning,
     "A suppression comment names a rule id the audit does not have.",
     "name a rule id the audit reports (plugin-host help audit lists them)",
     "A suppression comment names an id that is no rule of the audit, so it accepts nothing: a mistyped id, or a rule "
     "that does not exist."},
}};

// Evaluated by the compiler, so a misplaced row stops the build. It also catches a row that was
// forgotten after the array size was raised: with the size at 17 and only 16 rows, the last one is
// zero-filled, its rule reads as Raises (0), and 0 is not 16. The loop walks the table and not the
// enum, so an enumerator added without enlarging the array goes unnoticed here.
inline constexpr bool kRulesInOrder = [] {
  for (size_t i = 0; i < kRules.size(); ++i)
    if (static_cast<size_t>(kRules[i].rule) != i) return false;
  return true;
}();
// RuleOf relies on this: with two rows swapped, it would give one rule the id, level and advice of
// the other.
static_assert(kRulesInOrder, "kRules is indexed by RuleId");

// A plain array access without a range check, so `r` must be one of the enumerators. The reference
// is to the static table and stays valid for the whole run.
inline const Rule& RuleOf(RuleId r) { return kRules[static_cast<size_t>(r)]; }
// The number SARIF results give as "ruleIndex". It fits because SarifRules writes the rows in
// table order: NeverFires gives 8, the ninth rule.
inline size_t RuleIndex(RuleId r) { return static_cast<size_t>(r); }

// "error", "warning" or "note", as every report and the Help page name a level.
constexpr const char* LevelName(Severity s) {
  return s == Severity::Error ? "error" : s == Severity::Warning ? "warning" : "note";
}

// The rule with this id ("QVZ101", any letter case), or null.
inline const Rule* FindRule(std::string_view id) {
  for (const Rule& r : kRules) {
    // Equal lengths are what keep r.id[i] in range in the loop below. An empty id matches no row
    // and ends in null.
    if (r.id.size() != id.size()) continue;
    bool same = true;
    for (size_t i = 0; i < id.size() && same; ++i) {
      // Only ASCII a to z are raised, by the fixed distance of 32 ('q' is 113, 'Q' is 81), so the
      // result does not depend on the locale.
      const char c = id[i] >= 'a' && id[i] <= 'z' ? static_cast<char>(id[i] - 32) : id[i];
      // The first difference ends the inner loop: "qvz102" against "QVZ101" fails at index 5, and
      // the search goes on with the next row.
      same = c == r.id[i];
    }
    // Points into the static table, so the caller may keep the pointer and must not delete it.
    if (same) return &r;
  }
  return nullptr;
}

// Where the Help page explains a rule, relative to the plugin package in Xojo's Plugins folder
// (no public page: SARIF gives it as the rule's property "helpPage", not as helpUri).
inline constexpr std::string_view kRuleHelpPage = "QVZURLLoading/IDE%20Resources/Help/index.html";

}  // namespace qvzhost::audit
