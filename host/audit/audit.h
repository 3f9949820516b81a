// plugin-host audit: the uses of the plugin's classes in a Xojo project saved in the text format,
// and what each one does when the project runs on Windows or Linux.
#pragma once

#include <iosfwd>
#include <string>

#include "host/host.h"

namespace qvzhost::audit {

enum class AuditFormat { Text, Json, Sarif };

// Exit statuses, as the rest of plugin-host: 0 nothing to report, 1 bad plugin or project,
// 2 usage; and 3 when a use compiled for Windows or Linux (or perhaps compiled) raises, gives a
// fixed answer, does nothing or waits for an event that never fires.
inline constexpr int kAuditClean = 0;
inline constexpr int kAuditBadInput = 1;
inline constexpr int kAuditFindings = 3;

// What plugin-host --help says about the command.
inline constexpr const char* kAuditHelp =
    "plugin-host audit PLUGIN PROJECT.xojo_project [--format text|json|sarif] [--output FILE]\n"
    "  Reads a Xojo project saved in the text format (File > Save As > Xojo Project) and lists, by item, each use\n"
    "  of the plugin's classes compiled for Windows or Linux: file, line and column, the line, what the use does\n"
    "  there (from the plugin's own records and answers) and a suggestion. Uses inside #If TargetMacOS are counted\n"
    "  as guarded; conditions it cannot decide (DebugBuild, XojoVersion, project constants) as undecided.\n"
    "  --format json for tools, --format sarif (SARIF 2.1.0) for code-scanning services. --output FILE writes the\n"
    "  report to a file beside FILE and renames it to FILE when whole: a failed run leaves no report that looks\n"
    "  complete (and an earlier FILE as it was).\n"
    "  Exit status: 0 nothing to report, 3 a use raises, gives a fixed answer, does nothing or waits for an event\n"
    "  that never fires, 1 bad plugin or project (nothing is reported), 2 usage.\n";

// Reads the whole project first: on bad input it writes one message to `err`, nothing to `out`,
// and gives kAuditBadInput.
//
// KeepUntilExit leaves what was read allocated (still reachable) for a process that ends right
// after: freeing the scanned items and uses of a large project, allocated on several threads, takes
// longer than scanning it.
enum class AuditMemory { Free, KeepUntilExit };
int RunAudit(Host& host, const std::string& projectPath, AuditFormat format, std::ostream& out, std::ostream& err,
             AuditMemory memory = AuditMemory::Free);

}  // namespace qvzhost::audit
