// The audit's report in one of the formats of kFormats (report_formats.h).
// Each is written as it is made, an item at a time: what a report holds in memory is the items
// being written, whatever the number of findings. An item's part is made on any thread; the parts
// are written in the project's order.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "host/audit/project.h"
#include "host/audit/report_formats.h"
#include "host/audit/scanner.h"
#include "host/audit/uses.h"

namespace qvzhost::audit {

struct Summary {
  size_t found = 0, reported = 0, guarded = 0, undecided = 0;
  size_t accepted = 0;                         // by a suppression comment
  size_t unchanged = 0;                        // in the --baseline report
  size_t leftOut = 0;                          // by --select/--ignore or below --min-level
  size_t errors = 0, warnings = 0, notes = 0;  // of the reported and undecided uses
  bool Findings() const { return errors + warnings > 0; }
  void Add(const Use& u);
  Summary& operator+=(const Summary& s);
};

// What reading the project found besides uses: each says why in a few words.
struct ItemNote {
  const ProjectItem* item = nullptr;
  std::string what;
};
struct ReadNotes {
  std::vector<ItemNote> unreadable;      // code items whose code cannot be read: the report is incomplete
  std::vector<ItemNote> missing;         // items that hold no code and are not there
  std::vector<ItemNote> caseDiffers;     // found only with letter case ignored
  std::vector<std::string> unknownTags;  // tag kinds read as text, each once
  bool Incomplete() const { return !unreadable.empty(); }
};

struct ReportHead {
  const Project& project;
  size_t items = 0;    // code items read
  size_t classes = 0;  // registered by the plugin
  const ReadNotes& notes;
  bool baseline = false;               // --baseline was given: uses say whether they are new
  Severity minLevel = Severity::Note;  // the least level reported
  bool sarifSuppressed = false;        // SARIF keeps the uses not reported, as suppressed results
  std::ostream* err = nullptr;         // where a report says what it had to leave out, if anywhere
  bool colour = false;                 // levels in colour, for a terminal
  size_t named = 0;                    // code items the project names: those read and those that could not be
};

// An item's part of a report: its bytes, where each use's text ends in them (a report is flushed
// at these, as when it was written a use at a time), and the entries it holds (SARIF's results).
struct ReportPart {
  std::string text;
  std::vector<size_t> ends;
  size_t entries = 0;
  void Clear() {
    text.clear();
    ends.clear();
    entries = 0;
  }
};

// One report being written: its head when made, then each item's part in the project's order,
// then the summary of them all.
class Report {
 public:
  virtual ~Report() = default;
  // The part of an item with its uses (in line order): from the report's head, the item and the
  // uses alone, so any number of threads make parts at once while the report writes others.
  virtual void MakePart(const ItemCode& item, const std::vector<Use>& uses, ReportPart& part) const = 0;
  // The next item's part: what crosses items (a separator, a count) is added here.
  virtual void Write(const ReportPart& part) = 0;
  virtual void End(const Summary& summary) = 0;
  // An item made and written at once.
  void Item(const ItemCode& item, const std::vector<Use>& uses) {
    ReportPart part;
    MakePart(item, uses, part);
    Write(part);
  }
};
std::unique_ptr<Report> StartReport(AuditFormat format, const ReportHead& head, std::ostream& out);

// The report of a project that is never built for the plugin's targets (iOS, Android).
void WriteNeverBuilt(const Project& project, AuditFormat format, std::ostream& out);

// A quoted source line is cut to this many characters around its use.
inline constexpr size_t kExcerptCharacters = 200;

}  // namespace qvzhost::audit
