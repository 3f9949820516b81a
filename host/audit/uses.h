// The uses of the registered classes in a scanned project, each with what it does here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/audit/answer_book.h"
#include "host/audit/declarations.h"
#include "host/audit/project_tables.h"
#include "host/audit/rule_choice.h"
#include "host/audit/rules.h"
#include "host/audit/scanner.h"
#include "host/audit/worker_pool.h"
#include "host/host.h"

namespace qvzhost::audit {

enum class Compiled { Yes, Guarded, Undecided };

// What a use does: its rule and the words shown for it.
struct Finding {
  RuleId rule = RuleId::InertObject;
  std::string words;
};

struct Use {
  // Suppression: a suppression comment that accepts nothing or names an unknown rule.
  enum class Kind { Constructor, Declaration, Subclass, Member, Event, NilObject, Suppression };
  enum class Baseline : uint8_t { None, New, Unchanged };  // against --baseline
  Kind kind = Kind::Member;
  const ItemCode* item = nullptr;
  uint32_t line = 0, column = 0;  // of the name the use starts at, in characters from 1
  uint32_t endColumn = 0;         // just past that name
  std::string_view className;     // the registered class (its record's name)
  std::string subject;            // "NSURLConnectionQVZ.start", "Constructor(request as NSURLRequestQVZ)"
  std::string finding;            // "raises NilObjectException: NSURLRequestQVZ is nil"
  RuleId rule = RuleId::InertObject;
  std::string_view suggestion;         // the rule's
  Severity severity = Severity::Note;  // the rule's level
  Compiled compiled = Compiled::Yes;
  std::string platforms;               // where it is surely compiled: "Windows and Linux", "Windows", "Linux", ...
  Targets targets;                     // where it is compiled
  std::vector<std::string> undecided;  // conditions on the way that could not be decided
  bool accepted = false;               // by a suppression comment in the source
  std::string justification;           // the comment's reason
  Baseline baseline = Baseline::None;
  std::string fingerprint;  // what a later --baseline matches it by
  // Whether the use counts as reported: compiled (or perhaps), not accepted, not in the baseline.
  bool Reported() const { return compiled != Compiled::Guarded && !accepted && baseline != Baseline::Unchanged; }
};

// The level every format and the summary give a use: its rule's, whether the use is compiled for
// certain or undecided (that is its compile state, shown beside the level).
inline Severity ReportedLevel(const Use& u) { return RuleOf(u.rule).level; }

// The uses in one item, in line order, against the project's tables; on any thread (the answers
// book serialises the host). Names the project declares itself (subclasses, properties,
// parameters, variables) are followed across its items through `tables`.
std::vector<Use> FindItemUses(const ProjectTables& tables, AnswerBook& answers, const ItemCode& item);

// Finds every use of the classes `host` registered in `items` (one project, with `declarations`
// read from each item): for each item, its uses in line order. The tables are built once and the
// items searched on the pool's threads.
std::vector<std::vector<Use>> FindUses(Host& host, AnswerBook& answers, const std::vector<ItemCode>& items,
                                       const std::vector<ItemDeclarations>& declarations, WorkerPool& pool);

}  // namespace qvzhost::audit
