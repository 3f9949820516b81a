// plugin-host audit: the uses of the plugin's classes in a Xojo project saved in the text or XML
// format, and what each one does when the project runs on Windows or Linux.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "host/host.h"

namespace qvzhost::audit {

enum class AuditFormat { Text, Json, Sarif };

// Exit statuses, as the rest of plugin-host: 0 nothing to report, 1 bad plugin or project,
// 2 usage; 3 when a use compiled for Windows or Linux (or perhaps compiled) raises, gives a fixed
// answer, does nothing or waits for an event that never fires; 4 when the report is incomplete:
// a code item could not be read (encrypted), whatever else it found.
inline constexpr int kAuditClean = 0;
inline constexpr int kAuditBadInput = 1;
inline constexpr int kAuditFindings = 3;
inline constexpr int kAuditIncomplete = 4;

// What plugin-host --help says about the command.
inline constexpr const char* kAuditHelp =
    "plugin-host audit PLUGIN PROJECT.xojo_project [--format text|json|sarif] [--root DIR] [--xojo-version V]\n"
    "                  [--baseline REPORT] [--output FILE]\n"
    "  Reads a Xojo or Real Studio project saved in the text or XML format (File > Save As > Xojo Project) and\n"
    "  lists, by item, each use of the plugin's classes compiled for Windows x86-64, Linux x86-64 or Linux arm64:\n"
    "  file, line and column, the line, what the use does there (from the plugin's own records and answers) and a\n"
    "  suggestion.\n"
    "  Uses inside #If TargetMacOS (or any condition false on the three targets) are counted as guarded;\n"
    "  conditions it cannot decide (DebugBuild, project constants, XojoVersion unless --xojo-version gives the\n"
    "  IDE's version, e.g. 2023.03) as undecided. TargetDesktop, TargetWeb and TargetConsole follow the project's\n"
    "  Type; an iOS or Android project is never built for these targets. Nothing outside the root is read: by\n"
    "  default the git work tree that holds the project, else the project's folder; --root DIR sets it.\n"
    "  --format json for tools, --format sarif (SARIF 2.1.0) for code-scanning services. --output FILE writes the\n"
    "  report to a file beside FILE and renames it to FILE when whole: a failed run leaves no report that looks\n"
    "  complete (and an earlier FILE as it was).\n"
    "  Each finding names a rule by a stable id (below). A reviewed use is accepted by a comment on its line or\n"
    "  on a comment line just before it: ' qvz-audit: accept QVZ203 -- reason. --baseline REPORT takes an earlier\n"
    "  JSON or SARIF report and lists only the uses not in it (matched by item, rule, the line's text and its\n"
    "  place among equal lines).\n"
    "  Exit status: 0 nothing to report, 3 a use raises, gives a fixed answer, does nothing or waits for an event\n"
    "  that never fires, 4 the report is incomplete (an encrypted code item), 1 bad plugin or project (nothing is\n"
    "  reported), 2 usage.\n";

struct AuditOptions {
  std::string pluginPath;  // as given, for messages
  std::string projectPath;
  AuditFormat format = AuditFormat::Text;
  std::optional<std::string> root;      // --root
  std::optional<double> xojoVersion;    // --xojo-version
  std::optional<std::string> baseline;  // --baseline: an earlier JSON or SARIF report
  // Scanned items are kept for the search for uses while their text stays under this many bytes;
  // the others are scanned again when their turn comes, so an audit holds about its largest items.
  size_t keptText = size_t{64} << 20;
};

// Reads the whole project first: on bad input it writes one message to `err`, nothing to `out`,
// and gives kAuditBadInput.
//
// KeepUntilExit leaves what was read allocated (still reachable) for a process that ends right
// after: freeing the scanned items and uses of a large project, allocated on several threads, takes
// longer than scanning it.
enum class AuditMemory { Free, KeepUntilExit };
int RunAudit(Host& host, const AuditOptions& options, std::ostream& out, std::ostream& err,
             AuditMemory memory = AuditMemory::Free);

// "2023.03", "2023r3" or "2023r3.1" as XojoVersion gives it (2023.03), or nothing.
std::optional<double> ParseXojoVersion(const std::string& text);

}  // namespace qvzhost::audit
