// The audit's report: text for people, JSON for tools, SARIF 2.1.0 for code-scanning services.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "host/audit/project.h"
#include "host/audit/scanner.h"
#include "host/audit/uses.h"

namespace qvzhost::audit {

struct Summary {
  size_t found = 0, reported = 0, guarded = 0, undecided = 0;
  size_t accepted = 0;                         // by a suppression comment
  size_t unchanged = 0;                        // in the --baseline report
  size_t errors = 0, warnings = 0, notes = 0;  // of the reported and undecided uses
  bool Findings() const { return errors + warnings > 0; }
  void Add(const Use& u);
};
Summary Summarize(const std::vector<std::vector<Use>>& uses);  // uses of each item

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

struct AuditData {
  const Project& project;
  const std::vector<ItemCode>& items;
  const std::vector<std::vector<Use>>& uses;  // of each item, in line order
  size_t classes = 0;                         // registered by the plugin
  const ReadNotes& notes;
};

void WriteText(const AuditData& data, std::ostream& out);
void WriteJson(const AuditData& data, std::ostream& out);
void WriteSarif(const AuditData& data, std::ostream& out);

// The report of a project that is never built for the plugin's targets (iOS, Android).
enum class AuditFormat;
void WriteNeverBuilt(const Project& project, AuditFormat format, std::ostream& out);

}  // namespace qvzhost::audit
