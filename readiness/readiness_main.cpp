// The readiness report without a native build (Node and the browser, as WebAssembly): plugin-host
// audit --answers with the plugin's answers built in. Its options, report and exit status are the
// command's, through the same code (host/audit/audit_command.h).
#include <cstddef>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "host/answers_document.h"
#include "host/audit/audit.h"
#include "host/audit/audit_command.h"
#include "host/audit/xojo_source.h"

namespace qvzreadiness {
// Only the declarations stand here. The array has no bound in this declaration, so sizeof cannot
// give its length and the size has to come as a second symbol.
extern const unsigned char kBuiltInAnswers[];
extern const std::size_t kBuiltInAnswersSize;
}  // namespace qvzreadiness

namespace {

namespace audit = qvzhost::audit;

std::string Usage() {
  return "usage: readiness-report PROJECT.xojo_project [--format " + audit::FormatNames("|", "|") +
         "] [--root DIR]\n"
         "                        [--xojo-version V] [--baseline REPORT] [--output FILE]\n"
         "                        [--min-level note|warning|error] [--sarif-suppressed] [--select ID,...]\n"
         "                        [--ignore ID,...] [--no-config] [--answers FILE]\n"
         "       readiness-report --built-in-answers   (the answers document it holds)\n";
}

// A view over the array itself, with its length given, so nothing is copied and no terminating
// zero is needed.
std::string_view BuiltIn() {
  return {reinterpret_cast<const char*>(qvzreadiness::kBuiltInAnswers), qvzreadiness::kBuiltInAnswersSize};
}

int Run(const std::vector<std::string>& args) {
  // The scan comes before any parsing, so a request for help wins even when other arguments are
  // wrong.
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      std::cout << Usage() << "\n"
                << "plugin-host audit --answers with the QVZ URL Loading plugin's answers built in: the same\n"
                   "report, options and exit status (0 nothing to report, 1 bad input, 2 usage, 3 findings,\n"
                   "4 incomplete). --answers FILE reads another answers document instead.\n";
      return 0;
    }
  }
  // Two arguments are the program name and this option; with anything beside it, the option goes
  // on to the ordinary parser.
  if (args.size() == 2 && args[1] == "--built-in-answers") {
    std::cout << BuiltIn();
    return 0;
  }
  audit::AuditArguments parsed;
  // A status handed back ends the run at once; parsed is used only when there is none.
  if (auto status = audit::ParseAuditArguments(args, parsed, std::cerr, Usage())) return *status;
  if (parsed.paths.size() != 1) {
    std::cerr << "plugin-host: "
              << (parsed.paths.empty() ? std::string("readiness-report needs a PROJECT")
                                       : "readiness-report takes one PROJECT: '" + parsed.paths[1] + "' is a second")
              << "\n"
              << Usage();
    return audit::kAuditUsage;
  }
  parsed.options.pluginPath = parsed.answers ? *parsed.answers : "the built-in answers";
  parsed.options.answersDocument = true;
  parsed.options.projectPath = parsed.paths[0];
  // The lambda holds its own copy of the optional path, and reads or parses nothing until it is
  // called.
  const audit::MakeAnswers answers = [file = parsed.answers] {
    if (file) return audit::ReadAnswersFile(*file);
    try {
      return qvzhost::ReadAnswers(BuiltIn());
    } catch (const qvzhost::AnswersError& e) {
      throw audit::InputError{std::string("the built-in answers: ") + e.what()};
    }
  };
  return audit::WriteAudit(answers, parsed, std::cout, std::cerr, audit::AuditMemory::KeepUntilExit);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  if (args.empty()) args.emplace_back("readiness-report");
  int status;
  try {
    status = Run(args);
  } catch (const std::bad_alloc&) {
    // This handler must precede the one for std::exception, the base of bad_alloc. It writes a
    // fixed text, with no string to build while memory is short.
    std::fputs("plugin-host: out of memory\n", stderr);
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "plugin-host: " << e.what() << "\n";
    return 1;
  }
  // Output that failed overrides the result: a run with status 3 exits with 1 when
  // StandardOutputFailed is true.
  return audit::StandardOutputFailed() ? 1 : status;
}
