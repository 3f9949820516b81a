// The audit's command line, shared by plugin-host audit and the readiness report (Node and the
// page): its options read into AuditOptions, and the report written to standard output or to
// --output FILE (whole or not at all).
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "host/audit/audit.h"

namespace qvzhost::audit {

struct AuditArguments {
  AuditOptions options;
  std::vector<std::string> paths;      // what is no option: PLUGIN PROJECT, or PROJECT
  std::optional<std::string> answers;  // --answers FILE
  std::string output;                  // --output FILE
};

// Reads args[1...] (args[0] is the command's name; "--name=value" is "--name" "value"). Nothing,
// or the exit status after the one message to `err` (with `usage` before it for an unknown option).
// --help is the caller's.
std::optional<int> ParseAuditArguments(const std::vector<std::string>& args, AuditArguments& parsed, std::ostream& err,
                                       const std::string& usage);

// Whether standard output is a terminal that shows colours: not a file or a pipe, NO_COLOR not set
// (to anything but empty), and on Windows a console that takes escape sequences.
bool ColourTerminal();

// "--name=value" as "--name" "value", for every option of a command; "--" alone and arguments that
// are no option stay as they are.
std::vector<std::string> SplitOptionValues(const std::vector<std::string>& args);

// Whether standard output took everything written to it; if not, the one message saying so.
bool StandardOutputFailed();

// The audit of parsed.options.projectPath with `answers`, written to `out` or to parsed.output;
// its exit status (RunAudit's, or 1 when the report file cannot be written). Answers that cannot be
// made are all it says, before a report file that cannot be made.
int WriteAudit(const MakeAnswers& answers, AuditArguments& parsed, std::ostream& out, std::ostream& err,
               AuditMemory memory);

}  // namespace qvzhost::audit
