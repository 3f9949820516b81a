// What the report formats share: the words of a use's message, excerpts of long lines, text made
// safe for a terminal, a path as a URI, and the buffer a report is written through.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "host/audit/condition.h"
#include "host/audit/findings_report.h"
#include "host/audit/project.h"
#include "host/audit/uses.h"

namespace qvzhost::audit {

// "yes", "guarded", "undecided": JSON's "compiled".
const char* CompiledName(Compiled c);
// "yes", "no", "undecided": a target in "targets".
const char* TriName(Tri t);
// "new" or "unchanged": against --baseline.
const char* BaselineName(Use::Baseline b);
// "ignored" (--select, --ignore) or "below-min-level": why a use is left out.
const char* LeftOutName(Use::LeftOut l);

// "NSURLConnectionQVZ.start: does nothing (compiled on Windows only)": the subject, the finding
// and where the use is compiled when not surely on every target.
void AppendMessage(std::string& m, const Use& u);
std::string Message(const Use& u);

// The line of a use as a report quotes it: without its indent and trailing blanks, and cut to
// kExcerptCharacters around the use when longer, so a long line costs each of its uses no more.
struct Excerpt {
  std::string_view text;
  uint32_t startColumn = 1, endColumn = 1;  // of the text in the line, in characters from 1
  uint32_t characters = 0;                  // of the line without indent and trailing blanks
  bool cut = false;
};
// The length of the last long line quoted: a long line's uses come one after another, so it is
// counted once. Each report keeps one and clears it at each item.
struct LineLength {
  const char* data = nullptr;
  size_t size = 0;
  uint32_t characters = 0;
  size_t character = 0, byte = 0;  // where the last excerpt started, to go on from there
};
Excerpt ExcerptOf(const Use& u, LineLength& last);

// Text for a terminal: control characters (but tab), C1 controls, the bidirectional overrides
// and isolates, and bytes that are not UTF-8 shown escaped, so no source line can move the
// cursor, change colours or reorder what is shown.
void AppendShown(std::string& out, std::string_view s);

// Text for a GitHub Actions workflow command: as AppendShown, but a CR or LF kept (escaped), then
// "%", CR and LF escaped (%25, %0D, %0A), and in a property (`property`) ":" and "," too.
void AppendWorkflowText(std::string& out, std::string_view s, bool property);

// A level's word, in its colour when `colour` (bold red, yellow, cyan; SGR sequences).
void AppendLevel(std::string& out, Severity level, bool colour);

// The report names the project by its file, wherever the audit was run from.
std::string FileName(const std::string& path);
// A path below the root as a URI reference: unreserved characters, sub-delimiters, "@" and "/"
// as they are, every other byte percent-encoded (upper-case hex).
std::string UriPath(const std::string& path);
// "Checks.xojo_code (Class Checks)".
std::string ItemLabel(const ProjectItem& item);

// A report's text is built a few pages at a time, each written at once.
class Buffered : public Report {
 public:
  void Write(const ReportPart& part) override { Append(part); }

 protected:
  explicit Buffered(std::ostream& out);
  // A part's bytes, flushed at the first end of a use where the text reaches a chunk.
  void Append(const ReportPart& part);
  void Flush();
  static constexpr size_t kChunk = 64 * 1024;
  std::string text_;

 private:
  std::ostream& out_;
};

}  // namespace qvzhost::audit
