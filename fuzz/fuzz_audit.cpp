// plugin-host audit on arbitrary projects: the project reader, the item scanner and the use finder
// against the real plugin, in the three report formats. Every input ends with a report or one
// message, never a crash or a hang. Bad input gives exit status 1 and the same one-line message in
// every format, with nothing on standard output. A report (exit 0, 3 or 4) is given in every format
// with the same status; its JSON and SARIF parse and list the same uses (line, column, rule) in the
// same order, the text lists those of them that are reported, its summary counts them as the JSON
// does, and the status follows from what they found.
//
// Input: parts separated by the byte 0xFF (never in UTF-8). The first is the project file,
// P.xojo_project; each later one (at most six) is an item file: its first line is the file's path
// below the project's folder, the rest its content. A path that is empty, absolute, climbs out with
// "..", or holds a byte that names no file leaves its part out.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <vector>

#include "host/answers.h"
#include "host/audit/audit.h"
#include "host/host.h"
#include "host/library_loader.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& detail = "") {
  std::fprintf(stderr, "fuzz_audit: %s\n%s\n", what.c_str(), detail.c_str());
  std::abort();
}

// The real library, opened once and never closed (libFuzzer keeps its coverage counters until exit).
qvzhost::Host::PluginMain PluginMain() {
  static const qvzhost::Host::PluginMain main = [] {
    std::string error;
    static const std::unique_ptr<qvzhost::LoadedLibrary> library = qvzhost::LoadedLibrary::Open(QVZ_PLUGIN_PATH, error);
    if (library == nullptr) Fail("cannot load the plugin: " + error);
    return reinterpret_cast<qvzhost::Host::PluginMain>(library->Symbol("REALPluginMain"));
  }();
  return main;
}

// A folder of this process's own, emptied before each input and removed at exit.
const fs::path& Folder() {
  static const fs::path folder = [] {
    std::error_code failed;
    fs::path base = fs::temp_directory_path(failed);
    if (std::getenv("TMPDIR") == nullptr && fs::is_directory("/dev/shm", failed)) base = "/dev/shm";
    std::string name = (base / "fuzz_audit.XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) Fail("cannot make a folder in " + base.string());
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(Folder(), ignored);
    });
    return fs::path(name);
  }();
  return folder;
}

// A path below the folder, or nothing.
std::optional<fs::path> ItemPath(std::string_view name) {
  if (name.empty() || name.size() > 120 || name.front() == '/') return std::nullopt;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '\\') return std::nullopt;
  const fs::path p(name);
  int depth = 0;
  for (const fs::path& part : p) {
    if (part == ".." || part == "." || part.empty()) return std::nullopt;
    ++depth;
  }
  if (depth > 4) return std::nullopt;
  return p;
}

void Write(const fs::path& path, std::string_view content) {
  std::error_code failed;
  fs::create_directories(path.parent_path(), failed);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) Fail("cannot write " + path.string());
}

// Writes the input's files; gives the project's path.
std::string Lay(std::string_view input) {
  const fs::path& folder = Folder();
  std::error_code failed;
  for (const fs::directory_entry& e : fs::directory_iterator(folder, failed)) fs::remove_all(e.path(), failed);
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t end = input.find('\xFF', start);
    parts.push_back(input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos || parts.size() == 7) break;
    start = end + 1;
  }
  const fs::path project = folder / "P.xojo_project";
  for (size_t i = 1; i < parts.size(); ++i) {
    const size_t eol = parts[i].find('\n');
    if (eol == std::string_view::npos) continue;
    const std::optional<fs::path> path = ItemPath(parts[i].substr(0, eol));
    if (!path || folder / *path == project) continue;
    if (fs::is_directory(folder / *path, failed)) continue;
    bool blocked = false;  // a folder of the path that an earlier part made a file
    for (fs::path at = (folder / *path).parent_path(); at != folder; at = at.parent_path())
      blocked = blocked || fs::is_regular_file(at, failed);
    if (!blocked) Write(folder / *path, parts[i].substr(eol + 1));
  }
  Write(project, parts[0]);
  return project.string();
}

struct Run {
  int status = 0;
  std::string out, err;
};

Run Audit(const std::string& project, qvzhost::audit::AuditFormat format) {
  qvzhost::Host host(qvzhost::HostOptions{});
  host.Attach(PluginMain());
  qvzhost::audit::AuditOptions options;
  options.projectPath = project;
  options.format = format;
  options.root = Folder().string();
  options.noConfig = true;
  if (format == qvzhost::audit::AuditFormat::Sarif) {
    // Every use, as JSON lists them: the guarded and accepted ones as suppressed results, notes too.
    options.sarifSuppressed = true;
    options.minLevel = qvzhost::audit::Severity::Note;
  }
  std::ostringstream out, err;
  Run r;
  try {
    const auto answers = qvzhost::ProbeAnswers(host, {});
    const qvzhost::audit::AnswerBook book(*answers);
    r.status = qvzhost::audit::RunAudit(book, options, out, err);
  } catch (const std::exception& e) {
    Fail(std::string("RunAudit threw: ") + e.what());
  } catch (...) {
    Fail("RunAudit threw something that is no std::exception");
  }
  r.out = out.str();
  r.err = err.str();
  return r;
}

json Parse(const std::string& text, const char* format) {
  try {
    return json::parse(text);
  } catch (const json::exception& e) {
    Fail(std::string(format) + " report does not parse: " + e.what(), text);
  }
}

using Place = std::tuple<uint64_t, uint64_t, std::string>;  // line, column, rule

void Check(bool ok, const std::string& what, const std::string& detail) {
  if (!ok) Fail(what, detail);
}

void CheckReport(const Run& text, const Run& js, const Run& sarif) {
  const json j = Parse(js.out, "the JSON");
  const json s = Parse(sarif.out, "the SARIF");
  const std::string detail = text.out + "\n---- JSON\n" + js.out;
  if (j.contains("neverBuilt")) {  // a mobile project
    Check(text.status == 0 && s.at("runs").at(0).at("results").empty(), "a project never built reports nothing",
          detail);
    return;
  }
  std::vector<Place> all, listed, listedShown;
  std::vector<std::string> levels;  // of every use: one level in every format, whatever its compile state
  size_t errors = 0, warnings = 0, notes = 0, guarded = 0, accepted = 0;
  std::vector<bool> suppressed;
  for (const json& item : j.at("items")) {
    for (const json& u : item.at("uses")) {
      const Place p{u.at("line").get<uint64_t>(), u.at("column").get<uint64_t>(), u.at("rule").get<std::string>()};
      all.push_back(p);
      const std::string compiled = u.at("compiled").get<std::string>();
      const bool isAccepted = u.value("accepted", false);
      suppressed.push_back(compiled == "guarded" || isAccepted);
      levels.push_back(u.at("severity").get<std::string>());
      if (compiled == "guarded") {
        ++guarded;
      } else if (isAccepted) {
        ++accepted;
      } else {
        listed.push_back(p);
        const std::string severity = u.at("severity").get<std::string>();
        listedShown.emplace_back(std::get<0>(p), std::get<1>(p),
                                 severity + (compiled == "undecided" ? " (undecided) " : " ") + std::get<2>(p));
        ++(severity == "error" ? errors : severity == "warning" ? warnings : notes);
      }
    }
  }
  // SARIF: every use, in the same order, suppressed where it is guarded or accepted.
  std::vector<Place> results;
  const json& run = s.at("runs").at(0);
  for (const json& r : run.at("results")) {
    const json& region = r.at("locations").at(0).at("physicalLocation").at("region");
    const size_t k = results.size();
    results.emplace_back(region.at("startLine").get<uint64_t>(), region.at("startColumn").get<uint64_t>(),
                         r.at("ruleId").get<std::string>());
    Check(region.at("endColumn").get<uint64_t>() > region.at("startColumn").get<uint64_t>(),
          "a SARIF region ends where it starts", sarif.out);
    if (k < levels.size())
      Check(r.at("level").get<std::string>() == levels[k], "SARIF and JSON differ on a use's level", sarif.out);
    if (k < suppressed.size())
      Check(r.contains("suppressions") == suppressed[k], "SARIF and JSON differ on a use's suppression", sarif.out);
  }
  Check(results == all, "the SARIF results are not the JSON uses", detail + "\n---- SARIF\n" + sarif.out);
  const bool incomplete = j.at("incomplete").get<bool>();
  Check(run.at("invocations").at(0).at("executionSuccessful").get<bool>() == !incomplete,
        "SARIF executionSuccessful differs from JSON incomplete", sarif.out);

  // The text: the listed uses, in order, and the same summary.
  static const std::regex kUse("^  ([0-9]+):([0-9]+) +((error|warning|note)( \\(undecided\\))? QVZ[0-9]+): .*");
  std::vector<Place> shown;
  std::istringstream lines(text.out);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_match(line, m, kUse)) shown.emplace_back(std::stoull(m[1]), std::stoull(m[2]), m[3]);
  }
  Check(shown == listedShown, "the text lists other uses or levels than the JSON reports", detail);
  const json& summary = j.at("summary");
  const std::string counts =
      "uses found " + std::to_string(all.size()) + ": reported " +
      std::to_string(summary.at("reported").get<size_t>()) + ", guarded " + std::to_string(guarded) + ", undecided " +
      std::to_string(summary.at("undecided").get<size_t>()) + ", accepted " + std::to_string(accepted) + "; errors " +
      std::to_string(errors) + ", warnings " + std::to_string(warnings) + ", notes " + std::to_string(notes) + "\n";
  Check(text.out.find("\n" + counts) != std::string::npos, "the text's summary is not " + counts, detail);
  Check(summary.at("found").get<size_t>() == all.size() &&
            summary.at("reported").get<size_t>() + summary.at("undecided").get<size_t>() == listed.size(),
        "the JSON summary does not count its uses", js.out);
  const int expected = incomplete              ? qvzhost::audit::kAuditIncomplete
                       : errors + warnings > 0 ? qvzhost::audit::kAuditFindings
                                               : qvzhost::audit::kAuditClean;
  Check(text.status == expected, "exit status " + std::to_string(text.status) + " for what the report found", detail);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string project = Lay(std::string_view(reinterpret_cast<const char*>(data), size));
  using qvzhost::audit::AuditFormat;
  const Run text = Audit(project, AuditFormat::Text);
  const Run js = Audit(project, AuditFormat::Json);
  const Run sarif = Audit(project, AuditFormat::Sarif);
  const std::string all = text.out + text.err + "\n---- JSON\n" + js.out + js.err;
  for (const Run* r : {&js, &sarif}) Check(r->status == text.status, "the formats end with different statuses", all);
  switch (text.status) {
    case qvzhost::audit::kAuditBadInput:
      for (const Run* r : {&text, &js, &sarif}) {
        Check(r->out.empty(), "output for bad input", r->out);
        Check(r->err == text.err, "the formats give different messages", all);
      }
      Check(text.err.rfind("plugin-host: ", 0) == 0 && text.err.size() > 14 && text.err.back() == '\n' &&
                text.err.find('\n') == text.err.size() - 1,
            "bad input without one message of one line", text.err);
      return 0;
    case qvzhost::audit::kAuditClean:
    case qvzhost::audit::kAuditFindings:
    case qvzhost::audit::kAuditIncomplete:
      for (const Run* r : {&text, &js, &sarif}) Check(r->err.empty(), "a report with a message", r->err);
      CheckReport(text, js, sarif);
      return 0;
    default:
      Fail("exit status " + std::to_string(text.status), all);
  }
}
