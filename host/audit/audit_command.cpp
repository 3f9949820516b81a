/*
 * Turns the audit's command line into options, runs the audit and delivers its report to a stream
 * or a file. ParseAuditArguments fills an AuditArguments, which WriteAudit then hands to RunAudit
 * after adding the colour choice. Errors go to the error stream with the prefix "plugin-host: "
 * and come back as exit statuses. WriteAudit does not check that standard output took the report:
 * StandardOutputFailed is a separate call, of use only once the report is written.
 */
#include "host/audit/audit_command.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <ostream>
#include <string_view>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <io.h>
#include <windows.h>
#elif defined(__EMSCRIPTEN__)
#include <emscripten.h>
#else
#include <unistd.h>
#endif

#include "host/audit/selection.h"
#include "host/audit/xojo_source.h"
#include "host/report_file.h"

namespace qvzhost::audit {
namespace {

#ifdef __EMSCRIPTEN__
// The module's own isatty answers yes for any stream: Node knows, in the page there is no terminal.
// Not process.stdout, whose making sets a pipe non-blocking, and a full pipe then refuses the
// module's writes.
// clang-format off
EM_JS(int, StandardOutputShowsColour, (), {
  if (typeof process === "undefined" || typeof require === "undefined" || !require("tty").isatty(1)) return 0;
  return !process.env.NO_COLOR && process.env.TERM !== "dumb" ? 1 : 0;
});
// clang-format on
#endif

}  // namespace

// Gives nothing when the arguments are good, else the exit status to end with. The first bad
// argument stops the parse, so `parsed` may then be half filled.
std::optional<int> ParseAuditArguments(const std::vector<std::string>& given, AuditArguments& parsed, std::ostream& err,
                                       const std::string& usage) {
  const auto fail = [&err](const std::string& message) -> std::optional<int> {
    err << "plugin-host: " << message << "\n";
    return kAuditUsage;
  };
  // Options that take no value: "--no-config=yes" is refused, not split.
  for (const std::string& a : given)
    for (const char* flag : {"--sarif-suppressed", "--no-config"})
      if (a.rfind(std::string(flag) + "=", 0) == 0) return fail(std::string(flag) + " takes no value");
  // Split only after the check above: "--no-config=yes" would otherwise become the flag and a path
  // "yes".
  const std::vector<std::string> args = SplitOptionValues(given);
  AuditOptions& options = parsed.options;
  // Starts at 1: the first argument is skipped unread.
  for (size_t i = 1; i < args.size(); ++i) {
    const bool hasValue = i + 1 < args.size();
    if (args[i] == "--answers") {
      if (!hasValue || args[i + 1].empty()) return fail("--answers needs an answers file (plugin-host answers)");
      parsed.answers = args[++i];
    } else if (args[i] == "--output") {
      if (!hasValue || args[i + 1].empty()) return fail("--output needs a FILE");
      parsed.output = args[++i];
    } else if (args[i] == "--format") {
      // A missing value and an unknown name both end as a null format, so one message serves both.
      const Format* format = hasValue ? FindFormat(args[++i]) : nullptr;
      if (format == nullptr) return fail("--format takes " + FormatNames(", ", " or "));
      options.format = format->format;
      options.formatGiven = true;
    } else if (args[i] == "--root") {
      if (!hasValue || args[i + 1].empty()) return fail("--root needs a folder");
      options.root = args[++i];
    } else if (args[i] == "--baseline") {
      if (!hasValue || args[i + 1].empty()) return fail("--baseline needs a report file (JSON or SARIF)");
      options.baseline = args[++i];
    } else if (args[i] == "--min-level") {
      options.minLevel = hasValue ? ParseLevel(args[++i]) : std::nullopt;
      if (!options.minLevel) return fail("--min-level takes note, warning or error");
    } else if (args[i] == "--select" || args[i] == "--ignore") {
      const std::string name = args[i];
      if (!hasValue) return fail(name + " takes rule ids or prefixes: QVZ203,QVZ1");
      auto& list = name == "--select" ? options.select : options.ignore;
      // Made once, so a repeated option hands the same list to ParseRuleList again.
      if (!list) list.emplace();
      if (auto why = ParseRuleList(args[++i], *list)) return fail(name + ": " + *why);
    } else if (args[i] == "--sarif-suppressed") {
      options.sarifSuppressed = true;
    } else if (args[i] == "--no-config") {
      options.noConfig = true;
    } else if (args[i] == "--xojo-version") {
      options.xojoVersion = hasValue ? ParseXojoVersion(args[++i]) : std::nullopt;
      if (!options.xojoVersion) return fail("--xojo-version takes a version such as 2023.03 or 2023r3");
    } else if (args[i].rfind("--", 0) == 0) {
      err << usage;
      return fail("unknown option '" + args[i] + "'");
    } else {
      // Paths are kept in the order given; their number is not checked here.
      parsed.paths.push_back(args[i]);
    }
  }
  return std::nullopt;
}

// Cuts at the first '=' only: "--root=a=b" gives "--root" and "a=b". "--root=" gives an empty
// second part, which the parser refuses as a missing folder. Arguments without leading dashes stay
// whole, so a path may contain '='.
std::vector<std::string> SplitOptionValues(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (const std::string& a : args) {
    const size_t eq = a.find('=');
    if (a.rfind("--", 0) == 0 && a.size() > 2 && eq != std::string::npos) {
      out.push_back(a.substr(0, eq));
      out.push_back(a.substr(eq + 1));
    } else {
      out.push_back(a);
    }
  }
  return out;
}

bool ColourTerminal() {
#ifdef __EMSCRIPTEN__
  return StandardOutputShowsColour() != 0;
#else
  const char* no = std::getenv("NO_COLOR");
  // An empty NO_COLOR counts as unset.
  if (no != nullptr && *no != '\0') return false;
#ifdef _WIN32
  if (!_isatty(_fileno(stdout))) return false;
  const HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  // _isatty also accepts devices such as NUL, where GetConsoleMode fails. A console that refuses
  // escape sequences gets no colour either.
  return GetConsoleMode(console, &mode) && SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
#else
  const char* term = std::getenv("TERM");
  return isatty(STDOUT_FILENO) && !(term != nullptr && std::string_view(term) == "dumb");
#endif
#endif
}

bool StandardOutputFailed() {
  // The C++ stream is emptied first, since its text may still pass through the C buffer flushed
  // next. ferror also catches a write that failed earlier.
  std::cout.flush();
  if (std::cout && std::fflush(stdout) == 0 && !std::ferror(stdout)) return false;
  // Cleared so that an older error is not reported as the reason. If the retry sets none, the
  // message goes without one, but the result is still failure.
  errno = 0;
  std::fflush(stdout);  // tried once more for the reason
  const int why = errno;
  std::cerr << "plugin-host: cannot write standard output" << (why != 0 ? std::string(": ") + std::strerror(why) : "")
            << "\n";
  return true;
}

int WriteAudit(const MakeAnswers& answers, AuditArguments& parsed, std::ostream& out, std::ostream& err,
               AuditMemory memory) {
  // A report file is written beside FILE and renamed over it only when whole.
  std::unique_ptr<ReportFile> file;
  std::string error;
  if (!parsed.output.empty() && (file = ReportFile::Create(parsed.output, error)) == nullptr) {
    // The answers are made even though no report can be written: if they fail, their message
    // replaces the one about the file, keeping RunAudit's rule that it is all the audit says.
    try {
      answers();
    } catch (const InputError& e) {
      error = e.message;
    }
    err << "plugin-host: " << error << "\n";
    return kAuditBadInput;
  }
  parsed.options.colour = !file && ColourTerminal();  // never in a file
  const int status = RunAudit(answers, parsed.options, file ? file->Stream() : out, err, memory);
  // A refused project or configuration leaves no report file (the temporary one is removed).
  if (status == kAuditBadInput || status == kAuditUsage || !file) return status;
  // Findings (3) and an incomplete audit (4) still leave a report file. If the commit fails,
  // kAuditBadInput replaces whatever status the audit gave.
  if (file->Commit(error)) return status;
  err << "plugin-host: " << error << "\n";
  return kAuditBadInput;
}

}  // namespace qvzhost::audit
