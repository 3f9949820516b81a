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

// Reads the whole project first: on bad input it writes one message to `err`, nothing to `out`,
// and gives kAuditBadInput.
int RunAudit(Host& host, const std::string& projectPath, AuditFormat format, std::ostream& out, std::ostream& err);

}  // namespace qvzhost::audit
