// A use of one of the plugin's classes: what it is (Found: the place, the class, the subject, the
// rule and what it does), and what became of it (Outcome: where it is compiled, whether it is
// accepted, against the baseline). The rule's level, text and suggestion stay in the rule table
// (rules.h) and are read from it when a report is written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/audit/condition.h"
#include "host/audit/rules.h"
#include "host/audit/scanner.h"

namespace qvzhost::audit {

enum class Compiled { Yes, Guarded, Undecided };

// Words of a use: a text kept elsewhere for as long as the uses (a literal, what a member does,
// made once for it) and only viewed here, or one made for this use and held.
class Wording {
 public:
  Wording() = default;
  Wording(std::string made) : made_(std::move(made)), own_(true) {}  // not explicit: made words pass as they are
  static Wording Kept(std::string_view kept) {
    Wording w;
    w.kept_ = kept;
    return w;
  }
  std::string_view View() const { return own_ ? std::string_view(made_) : kept_; }

 private:
  std::string made_;
  std::string_view kept_;
  bool own_ = false;
};

struct Found {
  // Suppression: a suppression comment that accepts nothing or names an unknown rule.
  enum class Kind { Constructor, Declaration, Subclass, Member, Event, NilObject, Suppression };
  Kind kind = Kind::Member;
  const ItemCode* item = nullptr;
  uint32_t line = 0, column = 0;  // of the name the use starts at, in characters from 1
  uint32_t endColumn = 0;         // just past that name
  std::string_view className;     // the registered class (its record's name)
  std::string subject;            // "NSURLConnectionQVZ.start", "Constructor(request as NSURLRequestQVZ)"
  RuleId rule = RuleId::InertObject;
  Wording finding;  // what it does: "raises NilObjectException: NSURLRequestQVZ is nil"
};

struct Outcome {
  enum class Baseline : uint8_t { None, New, Unchanged };  // against --baseline
  Compiled compiled = Compiled::Yes;
  std::string_view platforms;          // where it is surely compiled: "Windows and Linux", "Windows", "Linux", ...
  Targets targets;                     // where it is compiled
  std::vector<std::string> undecided;  // conditions on the way that could not be decided
  bool accepted = false;               // by a suppression comment in the source
  std::string justification;           // the comment's reason
  Baseline baseline = Baseline::None;
  std::string fingerprint;  // what a later --baseline matches it by
  // Left out of the report by --select/--ignore, or below --min-level; still counted as found.
  enum class LeftOut : uint8_t { No, Ignored, BelowLevel };
  LeftOut leftOut = LeftOut::No;
};

struct Use : Found, Outcome {
  // Whether the use counts as reported: compiled (or perhaps), not accepted, not in the baseline,
  // chosen by the rules and level asked for.
  bool Reported() const {
    return compiled != Compiled::Guarded && !accepted && baseline != Baseline::Unchanged && leftOut == LeftOut::No;
  }
};

// The one way a use is made: what was found, compiled as the item's line state `state` says
// (ItemCode::states; 0 is compiled everywhere).
Use BuildUse(Found found, uint32_t state);
// The same in place, for a use whose Found part is filled in.
void CompileUse(Use& use, uint32_t state);

// The columns of a name in the source: from its first character to just past its last.
inline void PlaceAt(Found& found, uint32_t line, uint32_t column, std::string_view name) {
  found.line = line;
  found.column = column;
  found.endColumn = column + Utf8Characters(name);
}

// The level every format and the summary give a use: its rule's, whether the use is compiled for
// certain or undecided (that is its compile state, shown beside the level).
inline Severity ReportedLevel(const Use& u) { return RuleOf(u.rule).level; }
// What to do about it: the rule's suggestion (empty for a note).
inline std::string_view SuggestionOf(const Use& u) { return RuleOf(u.rule).suggestion; }

}  // namespace qvzhost::audit
