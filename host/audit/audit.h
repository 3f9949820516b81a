// plugin-host audit: the uses of the plugin's classes in a Xojo project saved in the text or XML
// format, and what each one does when the project runs on Windows or Linux.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/audit/answer_book.h"
#include "host/audit/report_formats.h"

namespace qvzhost::audit {

// Exit statuses, as the rest of plugin-host: 0 nothing to report, 1 bad plugin or project,
// 2 usage; 3 when a use compiled for Windows or Linux (or perhaps compiled) raises, gives a fixed
// answer, does nothing or waits for an event that never fires; 4 when the report is incomplete:
// a code item could not be read (encrypted), whatever else it found.
inline constexpr int kAuditClean = 0;
inline constexpr int kAuditBadInput = 1;
inline constexpr int kAuditUsage = 2;  // also for a configuration file that is none
inline constexpr int kAuditFindings = 3;
inline constexpr int kAuditIncomplete = 4;

// What plugin-host --help says about the command, its formats named from kFormats.
std::string AuditHelp();
// The command's usage: "plugin-host audit PLUGIN PROJECT.xojo_project [--format text|json|sarif] ...", on two
// lines, the second indented by `indent` more spaces.
std::string AuditUsage(size_t indent);

struct AuditOptions {
  std::string pluginPath;        // as given, for messages: the plugin, or the answers document
  bool answersDocument = false;  // the answers come from a document (--answers), not a loaded plugin
  std::string projectPath;
  AuditFormat format = AuditFormat::Text;
  bool formatGiven = false;             // --format was given: the configuration file's does not count
  std::optional<std::string> root;      // --root
  std::optional<double> xojoVersion;    // --xojo-version
  std::optional<std::string> baseline;  // --baseline: an earlier JSON or SARIF report
  std::optional<Severity> minLevel;     // --min-level; else the format's (kFormats)
  std::optional<bool> sarifSuppressed;  // --sarif-suppressed
  std::optional<std::vector<std::string>> select, ignore;  // --select, --ignore: ids and prefixes
  bool colour = false;    // levels in colour (text and gcc): standard output is a terminal that shows them
  bool noConfig = false;  // --no-config: qvz-audit.json is not read
  // Scanned items are kept for the search for uses while their text stays under this many bytes;
  // the others are scanned again when their turn comes, so an audit holds about its largest items.
  size_t keptText = size_t{64} << 20;
};

// Reads the whole project first: on bad input it writes one message to `err`, nothing to `out`,
// and gives kAuditBadInput.
//
// KeepUntilExit leaves what was read allocated (still reachable) for a process that ends right
// after: freeing the scanned items and uses of a large project, allocated on several threads, takes
// longer than scanning it. The pool's threads are left waiting too.
enum class AuditMemory { Free, KeepUntilExit };
int RunAudit(const AnswerBook& answers, const AuditOptions& options, std::ostream& out, std::ostream& err,
             AuditMemory memory = AuditMemory::Free);
// The answers made when the audit needs them: on the calling thread while the pool's threads scan
// the project (loading and probing a plugin takes about as long as scanning 100,000 lines on one
// processor). `make` throws InputError for answers that cannot be made: its message is then all
// the audit says, whatever is wrong with the project.
using MakeAnswers = std::function<std::unique_ptr<const PluginAnswers>()>;
int RunAudit(const MakeAnswers& make, const AuditOptions& options, std::ostream& out, std::ostream& err,
             AuditMemory memory = AuditMemory::Free);

// The answers document at `path` (plugin-host answers wrote it), for `audit --answers`. Throws
// InputError "FILE: what is wrong" (not JSON, another formatVersion, a field missing, too large).
std::unique_ptr<const PluginAnswers> ReadAnswersFile(const std::string& path);

// "2023.03", "2023r3" or "2023r3.1" as XojoVersion gives it (2023.03), or nothing.
std::optional<double> ParseXojoVersion(const std::string& text);

}  // namespace qvzhost::audit
