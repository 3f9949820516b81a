// plugin-host: loads a plugin as the Xojo host would and shows what it registers and does.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "host/answers.h"
#include "host/answers_document.h"
#include "host/audit/audit.h"
#include "host/audit/audit_command.h"
#include "host/audit/rules.h"
#include "host/audit/selection.h"
#include "host/audit/xojo_source.h"
#include "host/host.h"
#include "host/report.h"
#include "host/report_file.h"
#include "host/script.h"

namespace {

// The text ends with its own newline, so UsageError and Help stream it as it is and add none.
std::string Usage() {
  return "usage: plugin-host catalogue PLUGIN [--host-version V|none] [--format text|markdown|html|json|help-page]\n"
         "       plugin-host run PLUGIN [SCRIPT|-] [--host-version V|none] [--missing ENTRY]...\n"
         "                              [--missing-class CLASS]... [--env NAME=VALUE]...\n"
         "       plugin-host answers PLUGIN [--format json|text] [--output FILE]\n"
         "       " +
         qvzhost::audit::AuditUsage(7) +
         "       plugin-host help [COMMAND]   (or --help)\n"
         "       plugin-host --version\n";
}

// Keep this in step with the codes returned below: 1 is Fail's default, 2 comes from UsageError
// and from Fail calls for a bad option value.
constexpr const char* kExitStatus =
    "Exit status: 0 success; 1 a plugin or script error (the file is missing or no plugin, a record is refused,\n"
    "the script fails or leaves references alive or the ledger reports a fault); 2 a usage error; audit also\n"
    "3 when it reports an error or a warning, 4 when its report is incomplete.\n";

constexpr const char* kCatalogueHelp =
    "catalogue loads PLUGIN (a file name, bare, relative or absolute) as a host of version V would (default\n"
    "2025, none: a host without REALGetRBVersion) and describes every class it registers, calling each member\n"
    "to show what it answers. --format: text (default), markdown (docs/catalogue.md), html (the same as one\n"
    "page), json, help-page (the IDE Help page for Xojo users).\n";

constexpr const char* kAnswersHelp =
    "answers loads PLUGIN and writes every class it registers with what each member does, as the audit\n"
    "asks it: the declaration as the Help page spells it and the effects (the exception raised and when,\n"
    "the fixed value, never fires, refused, ...), with the answers' format version, plugin-host's version and\n"
    "the plugin file's name, size and SHA-256 (docs/answers.schema.json). --format json (default) is what\n"
    "audit --answers reads; text is one line a member. --output FILE writes it beside FILE and renames it to\n"
    "FILE when whole. A plugin with a refused record gives exit 1 and no document.\n";

// Ends with a blank line because PrintHelp writes the script language straight after it.
constexpr const char* kRunHelp =
    "run loads PLUGIN and runs SCRIPT ('-': standard input; none: the end-to-end example with QVZDEBUG=1),\n"
    "printing a transcript. --missing leaves a host entry point out, --missing-class a host class;\n"
    "--env sets an environment variable before the plugin loads.\n\n";

// The request comes first because the connection's constructor takes it. CatalogueOrRun uses this
// text only when both classes are registered.
constexpr const char* kEndToEnd =
    "# A connection created with a request, tracing on\n"
    "r = new NSURLRequestQVZ(\"https://www.example.com/\")\n"
    "c = new NSURLConnectionQVZ(r)\n";

// Gives the code back so a caller can end with "return Fail(...)". Unlike UsageError it prints no
// usage, which suits a bad option value (code 2) as well as a plugin or script error.
int Fail(const std::string& message, int code = 1) {
  std::cerr << "plugin-host: " << message << "\n";
  return code;
}

// A usage error: what is wrong, then the usage.
int UsageError(const std::string& problem) {
  std::cerr << "plugin-host: " << problem << "\n" << Usage();
  return 2;
}

// Declared ahead because the commands call Help, while Help walks kCommands, which holds the
// commands' addresses.
int Help(const std::vector<std::string>& args);

// plugin-host audit PLUGIN PROJECT [--format NAME] [--root DIR] [--xojo-version V] [--baseline REPORT]
//                   [--output FILE] ..., or audit --answers FILE PROJECT ...
int Audit(const std::vector<std::string>& given) {
  namespace audit = qvzhost::audit;
  // Looked for before parsing, so "audit --help" works without a PLUGIN or PROJECT.
  for (const std::string& a : given)
    if (a == "--help" || a == "-h") return Help({"help", "audit"});
  audit::AuditArguments parsed;
  // A status from the parser ends the command at once with that status; without one, `parsed` is
  // filled and the command goes on.
  if (auto status = audit::ParseAuditArguments(given, parsed, std::cerr, Usage())) return *status;
  const std::vector<std::string>& paths = parsed.paths;
  // With --answers the document takes the plugin's place, so the one path left is the PROJECT.
  // Without it, three paths give wanted = 2, and paths[2] is the one named as the second project.
  const size_t wanted = parsed.answers ? 1 : 2;
  if (paths.size() > wanted) return UsageError("audit takes one PROJECT: '" + paths[wanted] + "' is a second");
  if (paths.size() < wanted)
    return UsageError(parsed.answers  ? "audit --answers ANSWERS needs a PROJECT"
                      : paths.empty() ? "audit needs a PLUGIN and a PROJECT"
                                      : "audit needs a PROJECT after the PLUGIN");
  // The answers: probed of the plugin, or read from a document made of it, while the audit scans the
  // project.
  qvzhost::Host host;
  // pluginPath holds either the plugin or the answers document; answersDocument tells the lambda
  // below which of the two to read.
  parsed.options.pluginPath = parsed.answers ? *parsed.answers : paths[0];
  parsed.options.answersDocument = parsed.answers.has_value();
  // The count was checked above, so the last path is the PROJECT in both forms of the command.
  parsed.options.projectPath = paths.back();
  // Nothing is loaded here: the plugin is opened when this function is called. It refers to `host`
  // and `parsed.options`, so both must live until WriteAudit returns.
  const audit::MakeAnswers answers = [&host, &options = parsed.options] {
    if (options.answersDocument) return audit::ReadAnswersFile(options.pluginPath);
    try {
      host.Load(options.pluginPath);
    } catch (const qvzhost::HostError& e) {
      // A load failure leaves as the audit's own InputError, with the same message.
      throw audit::InputError{e.what()};
    }
    return qvzhost::ProbeAnswers(host, {});
  };
  return audit::WriteAudit(answers, parsed, std::cout, std::cerr, audit::AuditMemory::KeepUntilExit);
}

// plugin-host answers PLUGIN [--format json|text] [--output FILE]
int Answers(const std::vector<std::string>& args) {
  bool text = false;
  std::string plugin, output;
  // args[0] is the command's name, so the options start at 1.
  for (size_t i = 1; i < args.size(); ++i) {
    const bool hasValue = i + 1 < args.size();
    if (args[i] == "--format") {
      // A missing value becomes an empty string, which the next test refuses like an unknown name.
      const std::string v = hasValue ? args[++i] : "";
      if (v != "json" && v != "text") return Fail("--format takes json or text", 2);
      text = v == "text";
    } else if (args[i] == "--output") {
      // An empty name is refused because an empty `output` means standard output further down.
      if (!hasValue || args[i + 1].empty()) return Fail("--output needs a FILE", 2);
      output = args[++i];
    } else if (args[i] == "--help") {
      return Help({"help", "answers"});
    } else if (args[i].rfind("--", 0) == 0 || !plugin.empty()) {
      // A second bare word ends here too, as only one PLUGIN is taken.
      return UsageError("unknown option '" + args[i] + "' for answers");
    } else {
      plugin = args[i];
    }
  }
  if (plugin.empty()) return UsageError("answers needs a PLUGIN");
  qvzhost::Host host;
  // Declared outside the try block because the document is built from it after the block.
  std::unique_ptr<const qvzhost::PluginAnswers> answers;
  try {
    host.Load(plugin);
    // Checked before probing and before FILE is touched. Each refusal gets its own line on
    // standard error, then the command ends with 1.
    if (!host.Refusals().empty()) {
      for (const auto& r : host.Refusals()) std::cerr << "plugin-host: refused " << r.ToString() << "\n";
      return Fail(plugin + ": a record is refused, so its answers would be partial: nothing written");
    }
    answers = qvzhost::ProbeAnswers(host, qvzhost::SourceOf(host, plugin));
  } catch (const qvzhost::HostError& e) {
    return Fail(e.what());
  }
  const std::string document = text ? qvzhost::AnswersText(*answers) : qvzhost::AnswersJson(*answers);
  if (output.empty()) {
    std::cout << document;
    return 0;
  }
  std::string error;
  // The file is created only once the whole document is in memory, so a plugin that fails to load
  // or has a refused record leaves no trace of it. The output counts as written only when Commit
  // succeeds.
  std::unique_ptr<qvzhost::ReportFile> file = qvzhost::ReportFile::Create(output, error);
  if (file == nullptr) return Fail(error);
  file->Stream() << document;
  return file->Commit(error) ? 0 : Fail(error);
}

// plugin-host catalogue PLUGIN ... and plugin-host run PLUGIN [SCRIPT|-] ...
int CatalogueOrRun(const std::vector<std::string>& given) {
  // The loop below takes an option's value from the following argument, so the arguments go
  // through SplitOptionValues first.
  const std::vector<std::string> args = qvzhost::audit::SplitOptionValues(given);
  const std::string command = args[0];
  for (const auto& a : args) {
    // Wins wherever it stands, even in the place of an option's value or of the PLUGIN.
    if (a == "--help") return Help({"help", command});
  }
  // The PLUGIN must come directly after the command; options before it are not accepted.
  if (args.size() < 2 || args[1].rfind("--", 0) == 0) return UsageError(command + " needs a PLUGIN");
  const std::string plugin = args[1];
  qvzhost::HostOptions options;
  qvzhost::ReportFormat format = qvzhost::ReportFormat::Text;
  std::string script;
  bool haveScript = false;
  std::vector<std::string> env;
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Steps `i` onto the next argument and returns it, or returns null and leaves `i` alone at the
    // end. With "--format json" at 2 and 3, it returns args[3] and the loop goes on at 4. `a`
    // still names the option.
    auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
    if (a == "--host-version") {
      const std::string* v = value();
      if (v == nullptr) return Fail("--host-version needs a value", 2);
      if (*v == "none") {
        options.hostVersion.reset();
      } else {
        char* end = nullptr;
        const double d = std::strtod(v->c_str(), &end);
        // strtod alone would take leading spaces, signs and words such as "inf". The checks divide
        // the work: digitFirst also refuses an empty value, *end refuses trailing text as in
        // "2019x", and isfinite refuses a number too large for a double, such as "1e999".
        const bool digitFirst = !v->empty() && v->front() >= '0' && v->front() <= '9';  // not " 1", "+1", ".5"
        if (!digitFirst || *end != '\0' || !std::isfinite(d))
          return Fail("bad host version '" + *v + "': a number such as 2019.02, or none", 2);
        options.hostVersion = d;
      }
    } else if (a == "--format" && command == "catalogue") {
      // A missing value falls through the chain to the same message as an unknown name.
      const std::string* v = value();
      if (v != nullptr && *v == "text")
        format = qvzhost::ReportFormat::Text;
      else if (v != nullptr && *v == "markdown")
        format = qvzhost::ReportFormat::Markdown;
      else if (v != nullptr && *v == "html")
        format = qvzhost::ReportFormat::Html;
      else if (v != nullptr && *v == "json")
        format = qvzhost::ReportFormat::Json;
      else if (v != nullptr && *v == "help-page")
        format = qvzhost::ReportFormat::HelpPage;
      else
        return Fail("--format takes text, markdown, html, json or help-page", 2);
    } else if (a == "--missing" && command == "run") {
      const std::string* v = value();
      if (v == nullptr) return Fail("--missing needs an entry name", 2);
      // Repeating the option adds another name, and so does --missing-class.
      options.missingEntries.insert(*v);
    } else if (a == "--missing-class" && command == "run") {
      const std::string* v = value();
      if (v == nullptr) return Fail("--missing-class needs a class name", 2);
      options.missingClasses.insert(*v);
    } else if (a == "--env" && command == "run") {
      const std::string* v = value();
      // The name may not be empty, but the value may: "A=" passes and "=x" does not.
      if (v == nullptr || v->find('=') == std::string::npos || v->front() == '=')
        return Fail("--env takes NAME=VALUE", 2);
      env.push_back(*v);
    } else if (command == "run" && !haveScript && (a == "-" || a.rfind("--", 0) != 0)) {
      haveScript = true;
      if (a == "-") {
        std::ostringstream s;
        // With empty input this sets the failbit of `s`, which does no harm as only str() is read.
        // haveScript is already true, so an empty script does not bring up the example.
        s << std::cin.rdbuf();
        script = s.str();
      } else {
        struct stat st {};
        // Tested first because on some platforms a folder opens like a file and then yields
        // nothing, which would pass for an empty script.
        if (stat(a.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
          return Fail("cannot read script '" + a + "': it is a folder");
        std::ifstream in(a, std::ios::binary);
        if (!in) return Fail("cannot read script '" + a + "'");
        std::ostringstream s;
        s << in.rdbuf();
        script = s.str();
      }
    } else {
      return UsageError("unknown option '" + a + "' for " + command);
    }
  }
  // Tracing is the default only for the bare example: a script or any --env turns it off.
  if (command == "run" && !haveScript && env.empty()) env.push_back("QVZDEBUG=1");
  for (const auto& e : env) {
    // Splits at the first '=', so "A=b=c" sets A to "b=c".
    const size_t eq = e.find('=');
#ifdef _WIN32
    _putenv_s(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str());
#else
    // The final 1 replaces a value the variable already has.
    setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
#endif
  }

  qvzhost::ScriptParse parsed;
  if (command == "run" && haveScript) {
    // Parsed before the plugin is loaded, so a mistake in the script is reported without running
    // any plugin code.
    parsed = qvzhost::ParseScript(script);
    if (parsed.error) return Fail("script " + *parsed.error);
  }

  qvzhost::Host host(options);
  try {
    host.Load(plugin);
  } catch (const qvzhost::HostError& e) {
    return Fail(e.what());
  }

  if (command == "catalogue") {
    std::cout << qvzhost::CatalogueReport(host, format);
    // Refusals go to standard error, so standard output holds nothing but the report and can be
    // saved or parsed.
    for (const auto& r : host.Refusals()) std::cerr << "plugin-host: refused " << r.ToString() << "\n";
    return host.Refusals().empty() ? 0 : 1;
  }

  // Here the refusals belong to the transcript, so they go to standard output, ahead of the
  // script's lines.
  for (const auto& r : host.Refusals()) std::cout << "refused: " << r.ToString() << "\n";
  if (!haveScript) {
    std::string missing;
    for (const char* name : {"NSURLRequestQVZ", "NSURLConnectionQVZ"}) {
      // With both classes absent this builds "NSURLRequestQVZ and NSURLConnectionQVZ".
      if (host.FindClass(name) == nullptr) missing += (missing.empty() ? "" : " and ") + std::string(name);
    }
    std::cout << "# End-to-end example" << (missing.empty() ? "" : " (" + missing + " not registered)") << "\n";
    std::string text;
    // The example shrinks to what the plugin registers: no statements without the connection
    // class, a nil request without the request class, else the full text. All three go on to
    // RunScript and the ledger check below.
    if (host.FindClass("NSURLConnectionQVZ") == nullptr) {
      std::cout << "The plugin does not register NSURLConnectionQVZ: nothing of the example can run.\n";
      parsed = qvzhost::ParseScript("");
    } else if (host.FindClass("NSURLRequestQVZ") == nullptr) {
      parsed = qvzhost::ParseScript("c = new NSURLConnectionQVZ(nil)\n");
    } else {
      parsed = qvzhost::ParseScript(kEndToEnd);
    }
  }
  if (auto error = qvzhost::RunScript(host, parsed.statements, std::cout)) {
    // Asked first, so that a script error is not reported on top of output that could not be
    // written.
    if (qvzhost::audit::StandardOutputFailed()) return 1;
    return Fail("script " + *error);
  }
  // A script that ran without an error still gives 1 when the ledger does not balance.
  const bool clean = host.Ledger().Balanced();
  return clean ? 0 : 1;
}

// One row of the command table. Both members are plain function pointers, so a lambda used in a
// row must capture nothing.
struct Command {
  std::string_view name;
  int (*run)(const std::vector<std::string>& args);  // args[0] is the command's name
  std::string (*help)();                             // what "plugin-host help NAME" adds to the usage
};

// A new command is one more line here.
const Command kCommands[] = {
    {"catalogue", CatalogueOrRun, [] { return std::string(kCatalogueHelp); }},
    {"run", CatalogueOrRun, [] { return std::string(kRunHelp); }},
    {"answers", Answers, [] { return std::string(kAnswersHelp); }},
    {"audit", Audit, qvzhost::audit::AuditHelp},
};

// Matches the exact spelling, letter case included. The pointer leads into kCommands, which lets
// Help compare addresses to pick one command.
const Command* FindCommand(std::string_view name) {
  for (const Command& c : kCommands) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

// Adds to a command's own text what is kept elsewhere: the script language for run and the rule
// table for audit.
void PrintHelp(const Command& c) {
  std::cout << "\n" << c.help();
  if (c.name == "run") std::cout << qvzhost::ScriptLanguage();
  if (c.name == "audit") {
    std::cout << "  Rules:\n";
    for (const qvzhost::audit::Rule& r : qvzhost::audit::kRules) {
      const std::string level = qvzhost::audit::LevelName(r.level);
      // Pads the level to 8 columns: a level of 5 letters gets 3 spaces. A level name may have at
      // most 8 letters, since the subtraction is unsigned and would wrap to a huge count.
      std::cout << "    " << r.id << " " << level << std::string(8 - level.size(), ' ') << r.name << ": " << r.text
                << "\n";
    }
  }
}

// plugin-host help [COMMAND], plugin-host --help: the usage, what the commands do, the exit status.
int Help(const std::vector<std::string>& args) {
  // args[0] is the word that asked for help, so two entries mean one command.
  if (args.size() > 2) return UsageError("help takes one command");
  const Command* only = nullptr;
  // The lookup runs only when a command was named; `only` left null means that all are printed.
  if (args.size() == 2 && (only = FindCommand(args[1])) == nullptr)
    return UsageError("unknown command '" + args[1] + "'");
  std::cout << Usage();
  for (const Command& c : kCommands) {
    if (only == nullptr || only == &c) PrintHelp(c);
  }
  std::cout << "\n" << kExitStatus;
  return 0;
}

// Handles help and the version itself, then hands the rest to kCommands. Commands get the whole
// list and may rely on args[0] being there, as the empty list stops here.
int Main(const std::vector<std::string>& args) {
  if (args.empty()) return UsageError("no command given");
  if (args[0] == "help" || args[0] == "--help" || args[0] == "-h") return Help(args);
  if (args[0] == "--version") {
    if (args.size() > 1) return UsageError("--version takes no argument");
    std::cout << "plugin-host " QVZ_VERSION "\n";
    return 0;
  }
  if (const Command* c = FindCommand(args[0])) return c->run(args);
  return UsageError((args[0].rfind('-', 0) == 0 ? "unknown option '" : "unknown command '") + args[0] + "'");
}

}  // namespace

// Running out of memory anywhere ends the command with one message; so does output that cannot
// be written.
int main(int argc, char** argv) {
#ifdef _WIN32
  SetConsoleOutputCP(CP_UTF8);  // the reports are UTF-8, before anything is written
#endif
  int status;
  try {
    // Skips the program's name. The list is built inside the try block, so running out of memory
    // here is caught too.
    status = Main(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::bad_alloc&) {
    // Fail is not used because its message is a std::string, which may need memory. This handler
    // must stay ahead of the next one, since bad_alloc is itself a std::exception.
    std::fputs("plugin-host: out of memory\n", stderr);  // nothing more to allocate
    return 1;
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  // Output that failed overrides the command's own status, so even an audit's 3 or 4 becomes 1.
  return qvzhost::audit::StandardOutputFailed() ? 1 : status;
}
