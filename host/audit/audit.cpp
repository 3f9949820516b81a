#include "host/audit/audit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_set>

#ifdef __GLIBC__
#include <malloc.h>
#include <sys/resource.h>
#endif
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sched.h>
#endif

#include "host/audit/answer_book.h"
#include "host/audit/audited_classes.h"
#include "host/audit/baseline.h"
#include "host/audit/condition.h"
#include "host/audit/config_file.h"
#include "host/audit/declarations.h"
#include "host/audit/file_text.h"
#include "host/audit/findings_report.h"
#include "host/audit/item_reader.h"
#include "host/audit/project.h"
#include "host/audit/project_tables.h"
#include "host/audit/report_formats.h"
#include "host/audit/scanner.h"
#include "host/audit/selection.h"
#include "host/audit/suppressions.h"
#include "host/audit/uses.h"
#include "host/audit/worker_pool.h"
#include "host/audit/xml_item.h"

namespace qvzhost::audit {

namespace {

// Finds the item files, then reads and scans the text items and what each declares, on the
// pool's threads. A path outside the root or a missing code item is reported before any other
// fault; the first in the project's order is the one reported. Encrypted code items, missing
// items that hold no code and items found only with letter case ignored go into `notes`.
// Scanned items are kept while their text stays under `keptText` bytes in all. The calling thread
// runs `meanwhile` first, `helpers` of the pool's threads scanning meanwhile.
struct Scanned {
  std::vector<size_t> items;                   // the project's items to search, in its order (each file once)
  std::vector<ItemDeclarations> declarations;  // of each of those
  std::vector<std::optional<ItemCode>> code;   // of each project item, when kept
};
Scanned ScanItems(Project& project, const ConditionContext& context, size_t keptText, WorkerPool& pool,
                  ReadNotes& notes, const std::function<void()>& meanwhile, size_t helpers) {
  const size_t n = project.items.size();
  Scanned result;
  result.code.resize(n);
  std::vector<ItemDeclarations> declarations(n);
  std::vector<std::optional<InputError>> missing(n), errors(n);
  std::vector<const char*> unreadable(n, nullptr);
  std::vector<char> scanned(n, 0);
  std::vector<std::vector<std::string>> tags(n);
  std::atomic<size_t> kept{0};
  pool.ForEach(
      n,
      [&](size_t, size_t i) {
        ProjectItem& item = project.items[i];
        try {
          FindItemFile(project, item);
        } catch (const InputError& e) {
          missing[i] = e;
          return;
        }
        if (!item.found || !item.text) return;
        try {
          ItemCode code = ReadItem(item, context, &unreadable[i]);
          if (unreadable[i] != nullptr) return;
          TakeXmlKind(item, code);
          declarations[i] = ReadDeclarations(code);
          tags[i] = std::move(code.unknownTags);
          scanned[i] = 1;
          const size_t size = code.text.size();
          if (kept.fetch_add(size) + size <= keptText)
            result.code[i] = std::move(code);
          else
            kept.fetch_sub(size);
        } catch (const InputError& e) {
          errors[i] = e;
        }
      },
      meanwhile, helpers);
  for (auto& e : missing)
    if (e) throw *e;
  for (auto& e : errors)
    if (e) throw *e;
  std::unordered_set<std::string> files;  // two spellings of one file are read once
  for (size_t i = 0; i < n; ++i) {
    const ProjectItem& item = project.items[i];
    if (!item.found) {
      notes.missing.push_back({&item, item.outside ? "outside the root, not looked at" : "not found"});
      continue;
    }
    if (item.source == nullptr && !files.insert(item.fromRoot).second) {
      result.code[i].reset();
      continue;
    }
    if (item.caseDiffers) notes.caseDiffers.push_back({&item, "the project names " + item.named});
    if (unreadable[i] != nullptr) {
      if (item.code) notes.unreadable.push_back({&item, unreadable[i]});
      continue;
    }
    if (!scanned[i]) continue;
    for (const std::string& tag : tags[i])
      if (std::find(notes.unknownTags.begin(), notes.unknownTags.end(), tag) == notes.unknownTags.end())
        notes.unknownTags.push_back(tag);
    result.items.push_back(i);
    result.declarations.push_back(std::move(declarations[i]));
  }
  return result;
}

// The options the command line left out, from the project's qvz-audit.json; the message for a
// value the file gives wrong.
std::optional<std::string> ApplyConfig(const Project& project, AuditOptions& o) {
  std::optional<ConfigFile> c;
  try {
    c = FindConfig(project.root, project.rootShown, project.fromRoot);
  } catch (const InputError& e) {
    return e.message;
  }
  if (!c) return std::nullopt;
  const auto bad = [&](const char* key, const std::string& why) { return c->path + ": \"" + key + "\" " + why; };
  if (c->format && !o.formatGiven) {
    const Format* f = FindFormat(*c->format);
    if (f == nullptr) return bad("format", "takes " + FormatNames(", ", " or "));
    o.format = f->format;
  }
  if (c->minLevel && !o.minLevel) {
    o.minLevel = ParseLevel(*c->minLevel);
    if (!o.minLevel) return bad("min-level", "takes note, warning or error");
  }
  for (const auto& [key, text, list] :
       {std::tuple{"select", &c->select, &o.select}, std::tuple{"ignore", &c->ignore, &o.ignore}}) {
    if (!*text || *list) continue;
    std::vector<std::string> ids;
    if (auto why = ParseRuleList(**text, ids)) return bad(key, *why);
    *list = std::move(ids);
  }
  if (c->xojoVersion && !o.xojoVersion) {
    o.xojoVersion = ParseXojoVersion(*c->xojoVersion);
    if (!o.xojoVersion) return bad("xojo-version", "takes a version such as 2023.03 or 2023r3");
  }
  if (c->sarifSuppressed && !o.sarifSuppressed) o.sarifSuppressed = c->sarifSuppressed;
  return std::nullopt;
}

// A few threads for a project of many items, none for a small one; as many on a machine of one or
// two processors as on a large one. A thread that waits in the kernel (for the lock on the address
// space while another maps a file, takes a page fault or grows a heap) leaves its processor idle:
// two threads on two processors keep about 1.1 of them busy, eight keep 1.8.
// A WebAssembly module without threads (QVZ_AUDIT_ONE_THREAD) has the calling thread alone.
//
// Under a limit on address space (ulimit -v) each thread takes its part of it before it holds any
// memory: glibc reserves 64 MB for a thread's heap and the stack's size for its stack. Threads
// that had their reservations and left too little for the rest would run out of memory in the
// middle of the report: they take at most a quarter of the limit, the calling thread's own heap
// and stack aside.
size_t ThreadsFor(const Project& project) {
#ifdef QVZ_AUDIT_ONE_THREAD
  (void)project;
  return 1;
#else
  size_t threads = std::min<size_t>(8, project.items.size() / 8 + 1);
#ifdef __GLIBC__
  rlimit space{}, stack{};
  if (threads > 1 && getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY) {
    const uint64_t stackSize =
        getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY ? stack.rlim_cur : uint64_t{8} << 20;
    const uint64_t perThread = (uint64_t{64} << 20) + stackSize;
    threads = std::min<uint64_t>(threads, 1 + static_cast<uint64_t>(space.rlim_cur) / 4 / perThread);
  }
#endif
  return threads;
#endif
}

// The processors this process may run on (taskset, a container's share), at least one.
size_t Processors() {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<size_t>(std::max(1, CPU_COUNT(&set)));
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

// glibc grows a thread's heap by what an allocation needs, a page or so, each step an mprotect that
// holds the lock on the address space which the other threads' page faults and mappings wait for
// (about 2,500 of them for a million lines, a seventh of the audit's time on two processors).
// Growing a heap 4 MB at a time takes a few steps. A thread's heap is reserved whole when it is
// made, so only the main thread's may reach up to 4 MB further; pages never written take no memory.
void GrowHeapsInSteps() {
#ifdef __GLIBC__
  mallopt(M_TOP_PAD, 4 << 20);
#endif
}

}  // namespace

std::string AuditUsage(size_t indent) {
  return "plugin-host audit PLUGIN PROJECT.xojo_project [--format " + FormatNames("|", "|") +
         "] [--root DIR] [--xojo-version V]\n" + std::string(indent + 18, ' ') +
         "[--baseline REPORT] [--output FILE] [--min-level note|warning|error] [--sarif-suppressed]\n" +
         std::string(indent + 18, ' ') + "[--select ID,...] [--ignore ID,...] [--no-config]\n" +
         std::string(indent, ' ') + "plugin-host audit --answers ANSWERS PROJECT.xojo_project [the same options]\n";
}

std::string AuditHelp() {
  std::string s = AuditUsage(0);
  s += "  Reads a Xojo or Real Studio project saved in the text or XML format (File > Save As > Xojo Project) and\n"
       "  lists, by item, each use of the plugin's classes compiled for its targets\n"
       "  (" +
       TargetList("or") +
       "): file, line and column,\n"
       "  the line, what the use does there (from the plugin's own records and answers) and a suggestion.\n"
       "  Uses inside #If TargetMacOS (or any condition false on each target) are counted as guarded;\n"
       "  conditions it cannot decide (DebugBuild, project constants, XojoVersion unless --xojo-version gives the\n"
       "  IDE's version, e.g. 2023.03) as undecided. TargetDesktop, TargetWeb and TargetConsole follow the project's\n"
       "  Type; an iOS or Android project is never built for these targets. Nothing outside the root is read: by\n"
       "  default the git work tree that holds the project, else the project's folder; --root DIR sets it.\n"
       "  --output FILE writes the report to a file beside FILE and renames it to FILE when whole: a failed run\n"
       "  leaves no report that looks complete (and an earlier FILE as it was).\n"
       "  --answers ANSWERS reads what the plugin's members do from a document plugin-host answers wrote, in place\n"
       "  of loading PLUGIN: the same report, byte for byte; a file that is not such a document (not JSON, another\n"
       "  formatVersion, a field missing, over 16 MiB) gets one message and exit 1.\n"
       "  Each finding names a rule by a stable id (below). A reviewed use is accepted by a comment on its line or\n"
       "  on a comment line just before it: ' qvz-audit: accept QVZ203 -- reason. --baseline REPORT takes an earlier\n"
       "  JSON or SARIF report and lists only the uses not in it (matched by item, rule, the line's text and its\n"
       "  place among equal lines).\n"
       "  --min-level note|warning|error: the least level reported (default note; warning for sarif, whose results\n"
       "  are alerts); the uses below it are left out, counted, and do not change the exit status. SARIF lists only\n"
       "  reported uses; --sarif-suppressed keeps the others as suppressed results. --select and --ignore take rule\n"
       "  ids and prefixes (QVZ203,QVZ1): the longest that a rule's id starts with decides, an ignore over a select\n"
       "  of the same length. qvz-audit.json, the first found from the project's folder up to the root, gives the\n"
       "  same options as keys (\"min-level\": \"warning\", \"select\": [\"QVZ1\"], ...); the command line wins over\n"
       "  it, --no-config leaves it unread. A rule is accepted in a whole item with ' qvz-audit: accept-file QVZ302\n"
       "  -- reason, in a range from ' qvz-audit: accept-begin QVZ203 -- reason to ' qvz-audit: accept-end QVZ203.\n"
       "  Every option takes its value after a blank or '=' (--format=gcc). Levels are in colour on a terminal\n"
       "  (not when NO_COLOR is set, never in a pipe or --output FILE).\n"
       "  Exit status: 0 nothing to report, 3 a use raises, gives a fixed answer, does nothing or waits for an event\n"
       "  that never fires, 4 the report is incomplete (an encrypted code item), 1 bad plugin or project (nothing is\n"
       "  reported), 2 usage.\n"
       "  Formats (--format):\n";
  size_t width = 0;
  for (const Format& f : kFormats) width = std::max(width, f.name.size());
  for (const Format& f : kFormats)
    s.append("    ").append(f.name).append(width + 2 - f.name.size(), ' ').append(f.description) += '\n';
  return s;
}

std::optional<double> ParseXojoVersion(const std::string& text) {
  // YEAR.RELEASE or YEARrRELEASE[.BUGFIX]: XojoVersion is YEAR + RELEASE / 100 (+ BUGFIX / 1000).
  size_t at = 0;
  auto number = [&](unsigned& out, size_t maxDigits) {
    const size_t start = at;
    out = 0;
    while (at < text.size() && IsAsciiDigit(text[at]) && at - start < maxDigits) out = out * 10 + (text[at++] - '0');
    return at > start;
  };
  unsigned year = 0, release = 0, fix = 0;
  if (!number(year, 4) || year < 1998) return std::nullopt;
  if (at >= text.size()) return std::nullopt;
  const char sep = text[at++];
  if (sep == '.') {
    const size_t start = at;
    if (!number(release, 2) || at - start != 2 || at != text.size()) return std::nullopt;
    return year + release / 100.0;
  }
  if (sep != 'r' && sep != 'R') return std::nullopt;
  if (!number(release, 2) || release == 0) return std::nullopt;
  if (at < text.size()) {
    if (text[at++] != '.' || !number(fix, 1) || at != text.size()) return std::nullopt;
  }
  return year + release / 100.0 + fix / 1000.0;
}

std::unique_ptr<const PluginAnswers> ReadAnswersFile(const std::string& path) {
  const std::shared_ptr<const FileText> file = FileText::Read(path, kMaxAnswersSize);
  try {
    return ReadAnswers(file->View());
  } catch (const AnswersError& e) {
    throw InputError{path + ": " + e.what()};
  }
}

namespace {
int RunAudit(const AnswerBook* given, const MakeAnswers* make, const AuditOptions& asked, std::ostream& out,
             std::ostream& err, AuditMemory memory);
}  // namespace

int RunAudit(const AnswerBook& answers, const AuditOptions& options, std::ostream& out, std::ostream& err,
             AuditMemory memory) {
  return RunAudit(&answers, nullptr, options, out, err, memory);
}

int RunAudit(const MakeAnswers& make, const AuditOptions& options, std::ostream& out, std::ostream& err,
             AuditMemory memory) {
  return RunAudit(nullptr, &make, options, out, err, memory);
}

namespace {
int RunAudit(const AnswerBook* given, const MakeAnswers* make, const AuditOptions& asked, std::ostream& out,
             std::ostream& err, AuditMemory memory) {
  // The project and what reading it found; the items' scans and uses are held a few at a time.
  struct Read {
    Project project;
    ReadNotes notes;
    Scanned scanned;
    std::vector<ItemCode> written;  // kept items once written, for KeepUntilExit
  };
  auto read = std::make_unique<Read>();
  // The answers not given are made on this thread while the pool's threads scan the items. What is
  // wrong with the project is said once they are there, and only when they are the plugin's: a
  // plugin that does not load, or another plugin, is all the audit says.
  struct Refusal {
    int status;
    std::string message;
  };
  std::optional<Refusal> refused;
  std::unique_ptr<const PluginAnswers> made;
  std::optional<AnswerBook> madeBook;
  std::optional<std::string> unmade;  // why they could not be made
  const std::function<void()> makeAnswers = [&] {
    if (given != nullptr) return;
    try {
      made = (*make)();
      madeBook.emplace(*made);
    } catch (const InputError& e) {
      unmade = e.message;
    }
  };
  try {
    read->project = ReadProject(asked.projectPath, asked.root);
  } catch (const InputError& e) {
    refused = Refusal{kAuditBadInput, e.message};
  }
  AuditOptions options = asked;
  if (!refused && !options.noConfig) {
    if (auto why = ApplyConfig(read->project, options)) refused = Refusal{kAuditUsage, *why};
  }
  const bool neverBuilt = !refused && read->project.type == ProjectType::Mobile;
  // A clean report of no code would pass for the audit of a project.
  if (!refused && !neverBuilt &&
      std::none_of(read->project.items.begin(), read->project.items.end(),
                   [](const ProjectItem& item) { return item.code; }))
    refused = Refusal{kAuditBadInput, options.projectPath +
                                          " names no code item (no class, module, window or other .xojo_code, "
                                          ".xojo_window, .rbbas or .rbfrm file): nothing to audit"};
  const ConditionContext context{read->project.type, options.xojoVersion};
  std::unique_ptr<WorkerPool> pool;
  if (!refused && !neverBuilt) {
    GrowHeapsInSteps();
    pool = std::make_unique<WorkerPool>(ThreadsFor(read->project));
    try {
      read->scanned =
          ScanItems(read->project, context, options.keptText, *pool, read->notes, makeAnswers, Processors() - 1);
    } catch (const InputError& e) {
      refused = Refusal{kAuditBadInput, e.message};
    }
  } else {
    makeAnswers();
  }

  if (unmade) {
    err << "plugin-host: " << *unmade << "\n";
    return kAuditBadInput;
  }
  const AnswerBook& answers = given != nullptr ? *given : *madeBook;
  const auto& classes = answers.Classes();
  const auto audited = [](const ClassInfo* c) {
    return std::find(std::begin(kAuditedClasses), std::end(kAuditedClasses), c->name) != std::end(kAuditedClasses);
  };
  if (std::none_of(classes.begin(), classes.end(), audited)) {
    err << "plugin-host: " << options.pluginPath
        << (options.answersDocument ? " holds no answers of the QVZ URL Loading plugin: it names none of its "
                                    : " is not the QVZ URL Loading plugin: it registers none of its ")
        << std::size(kAuditedClasses) << " classes (" << kAuditedClasses[0] << " ... "
        << kAuditedClasses[std::size(kAuditedClasses) - 1] << ")"
        << (classes.empty() ? " and no other class"
                            : " but " + std::to_string(classes.size()) + (classes.size() == 1 ? " other" : " others"))
        << "\n";
    return kAuditBadInput;
  }
  if (refused) {
    err << "plugin-host: " << refused->message << "\n";
    return refused->status;
  }
  if (neverBuilt) {
    WriteNeverBuilt(read->project, options.format, out);
    return kAuditClean;
  }
  const RuleSelection selection{options.select.value_or(std::vector<std::string>{}),
                                options.ignore.value_or(std::vector<std::string>{})};
  std::optional<Baseline> baseline;
  if (options.baseline) {
    try {
      baseline = Baseline::Read(*options.baseline);
    } catch (const InputError& e) {
      err << "plugin-host: " << e.message << "\n";
      return kAuditBadInput;
    }
  }
  Scanned& scanned = read->scanned;
  const ProjectTables tables = BuildTables(answers.Classes(), scanned.declarations);
  const Severity minLevel = options.minLevel.value_or(FormatOf(options.format).minLevel);
  const ReportHead head{read->project,
                        scanned.items.size(),
                        classes.size(),
                        read->notes,
                        baseline.has_value(),
                        minLevel,
                        options.sarifSuppressed.value_or(false),
                        &err,
                        options.colour,
                        scanned.items.size() + read->notes.unreadable.size()};
  const std::unique_ptr<Report> report = StartReport(options.format, head, out);
  // Only a report that shows them or a baseline needs the uses' fingerprints.
  const bool fingerprints = FormatOf(options.format).fingerprints || baseline.has_value();
  Summary summary;
  // The items a window at a time: searched on the pool's threads, each item's part of the report
  // made and its uses freed by the thread that found them; then the parts written in order and the
  // items freed. Under KeepUntilExit the items kept since the scan stay as they are: unmapping a
  // file while the other threads run costs each of them a flush of its address cache, and holding
  // them needs no more memory than the scan held.
  // A window starts at 4 items a thread. It doubles, up to 16 a thread, while its parts of the
  // report stay small (few uses: fewer waits for the window's last item), and halves, down to 2 a
  // thread, while they are large (many uses: what it holds stays about the same).
  constexpr size_t kSmallParts = size_t{1} << 20, kLargeParts = size_t{8} << 20;
  const size_t leastWindow = pool->Threads() * 2, mostWindow = pool->Threads() * 16;
  size_t window = pool->Threads() * 4;
  const bool keepWritten = memory == AuditMemory::KeepUntilExit;
  if (keepWritten) read->written.reserve(scanned.items.size());
  std::vector<ItemCode> code(mostWindow);
  std::vector<char> fromScan(mostWindow, 0);
  std::vector<ReportPart> parts(mostWindow);
  std::vector<Summary> counts(mostWindow);
  std::vector<std::optional<InputError>> errors(mostWindow);
  std::vector<OverloadWords> overloadWords(pool->Threads());
  // A part's room is kept for the next window's item unless it is large.
  constexpr size_t kKeptPart = 256 << 10;
  for (size_t first = 0, count = 0; first < scanned.items.size(); first += count) {
    count = std::min(window, scanned.items.size() - first);
    pool->ForEach(count, [&](size_t thread, size_t k) {
      const size_t i = scanned.items[first + k];
      try {
        fromScan[k] = scanned.code[i].has_value();
        if (scanned.code[i]) {
          code[k] = std::move(*scanned.code[i]);
          scanned.code[i].reset();
        } else {
          code[k] = ReadItem(read->project.items[i], context, nullptr);  // scanned before, let go
        }
      } catch (const InputError& e) {
        errors[k] = e;
        return;
      }
      std::vector<Use> uses = FindItemUses(tables, answers, code[k], &overloadWords[thread]);
      ApplySuppressions(code[k], uses);
      MapXmlUses(code[k], uses);
      if (fingerprints) SetFingerprints(code[k], uses);
      if (baseline) baseline->Apply(uses);
      LeaveOut(selection, minLevel, uses);
      counts[k] = {};
      for (const Use& u : uses) counts[k].Add(u);
      report->MakePart(code[k], uses, parts[k]);
    });
    size_t partBytes = 0;
    for (size_t k = 0; k < count; ++k) {
      if (errors[k]) {
        err << "plugin-host: " << errors[k]->message << " (the file changed while the audit read it)\n";
        return kAuditBadInput;
      }
      summary += counts[k];
      report->Write(parts[k]);
      partBytes += parts[k].text.size();
      if (parts[k].text.capacity() > kKeptPart) parts[k] = {};
      if (keepWritten && fromScan[k])
        read->written.push_back(std::move(code[k]));
      else
        code[k] = {};
    }
    if (partBytes < kSmallParts)
      window = std::min(window * 2, mostWindow);
    else if (partBytes > kLargeParts)
      window = std::max(window / 2, leastWindow);
  }
  report->End(summary);
  int status = summary.Findings() ? kAuditFindings : kAuditClean;
  if (read->notes.Incomplete()) status = kAuditIncomplete;
  if (memory == AuditMemory::KeepUntilExit) {
    static Read* kept = nullptr;  // still reachable, never freed
    delete kept;
    kept = read.release();
    // The pool's threads wait for the process to end: waking each to end it, and unmapping its
    // stack, would come after the report.
    static WorkerPool* keptPool = nullptr;
    delete keptPool;
    keptPool = pool.release();
  }
  return status;
}

}  // namespace

}  // namespace qvzhost::audit
