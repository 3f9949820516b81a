#include "host/audit/audit.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>
#include <unordered_set>

#include "host/audit/answer_book.h"
#include "host/audit/baseline.h"
#include "host/audit/findings_report.h"
#include "host/audit/project.h"
#include "host/audit/scanner.h"
#include "host/audit/suppressions.h"
#include "host/audit/uses.h"
#include "host/audit/worker_pool.h"

namespace qvzhost::audit {

namespace {

// Finds the item files, then reads and scans the text items and what each declares, on the
// pool's threads. A path outside the root or a missing code item is reported before any other
// fault; the first in the project's order is the one reported. Encrypted code items, missing
// items that hold no code and items found only with letter case ignored go into `notes`.
struct Scanned {
  std::vector<ItemCode> items;
  std::vector<ItemDeclarations> declarations;
};
Scanned ScanItems(Project& project, const ConditionContext& context, WorkerPool& pool, ReadNotes& notes) {
  const size_t n = project.items.size();
  std::vector<ItemCode> code(n);
  std::vector<ItemDeclarations> declarations(n);
  std::vector<std::optional<InputError>> missing(n), errors(n);
  std::vector<const char*> unreadable(n, nullptr);
  std::vector<char> scanned(n, 0);
  pool.ForEach(n, [&](size_t, size_t i) {
    ProjectItem& item = project.items[i];
    try {
      FindItemFile(project, item);
    } catch (const InputError& e) {
      missing[i] = e;
      return;
    }
    if (!item.found || !item.text) return;
    try {
      std::shared_ptr<const FileText> file = FileText::Read(item.file);
      unreadable[i] = UnreadableItem(file->View());
      if (unreadable[i] != nullptr) return;
      code[i] = ScanItemText(item, std::move(file), context);
      declarations[i] = ReadDeclarations(code[i]);
      scanned[i] = 1;
    } catch (const InputError& e) {
      errors[i] = e;
    }
  });
  for (auto& e : missing)
    if (e) throw *e;
  for (auto& e : errors)
    if (e) throw *e;
  Scanned result;
  std::unordered_set<std::string> files;  // two spellings of one file are read once
  for (size_t i = 0; i < n; ++i) {
    const ProjectItem& item = project.items[i];
    if (!item.found) {
      notes.missing.push_back({&item, item.outside ? "outside the root, not looked at" : "not found"});
      continue;
    }
    if (!files.insert(item.fromRoot).second) continue;
    if (item.caseDiffers) notes.caseDiffers.push_back({&item, "the project names " + item.named});
    if (unreadable[i] != nullptr) {
      if (item.code) notes.unreadable.push_back({&item, unreadable[i]});
      continue;
    }
    if (!scanned[i]) continue;
    for (const std::string& tag : code[i].unknownTags)
      if (std::find(notes.unknownTags.begin(), notes.unknownTags.end(), tag) == notes.unknownTags.end())
        notes.unknownTags.push_back(tag);
    result.items.push_back(std::move(code[i]));
    result.declarations.push_back(std::move(declarations[i]));
  }
  return result;
}

// A few threads for a project of many items, none for a small one.
size_t ThreadsFor(const Project& project) {
  const size_t hardware = std::max(1u, std::thread::hardware_concurrency());
  return std::min<size_t>({hardware, 8, project.items.size() / 8 + 1});
}

}  // namespace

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

int RunAudit(Host& host, const AuditOptions& options, std::ostream& out, std::ostream& err, AuditMemory memory) {
  // The project's items, their scans and uses: most of what an audit allocates, on several threads.
  struct Read {
    Project project;
    ReadNotes notes;
    std::vector<ItemCode> items;
    std::vector<ItemDeclarations> declarations;
    std::vector<std::vector<Use>> uses;
  };
  auto read = std::make_unique<Read>();
  try {
    read->project = ReadProject(options.projectPath, options.root);
  } catch (const InputError& e) {
    err << "plugin-host: " << e.message << "\n";
    return kAuditBadInput;
  }
  if (read->project.type == ProjectType::Mobile) {
    WriteNeverBuilt(read->project, options.format, out);
    return kAuditClean;
  }
  const ConditionContext context{read->project.type, options.xojoVersion};
  WorkerPool pool(ThreadsFor(read->project));
  try {
    Scanned scanned = ScanItems(read->project, context, pool, read->notes);
    read->items = std::move(scanned.items);
    read->declarations = std::move(scanned.declarations);
  } catch (const InputError& e) {
    err << "plugin-host: " << e.message << "\n";
    return kAuditBadInput;
  }
  std::optional<Baseline> baseline;
  if (options.baseline) {
    try {
      baseline = Baseline::Read(*options.baseline);
    } catch (const InputError& e) {
      err << "plugin-host: " << e.message << "\n";
      return kAuditBadInput;
    }
  }
  AnswerBook answers(host);
  read->uses = FindUses(host, answers, read->items, read->declarations, pool);
  const ReportHead head{read->project, read->items.size(), host.Classes().size(), read->notes, baseline.has_value()};
  const std::unique_ptr<Report> report = StartReport(options.format, head, out);
  Summary summary;
  for (size_t i = 0; i < read->items.size(); ++i) {
    std::vector<Use>& uses = read->uses[i];
    ApplySuppressions(read->items[i], uses);
    SetFingerprints(read->items[i], uses);
    if (baseline) baseline->Apply(uses);
    for (const Use& u : uses) summary.Add(u);
    report->Item(read->items[i], uses);
  }
  report->End(summary);
  int status = summary.Findings() ? kAuditFindings : kAuditClean;
  if (read->notes.Incomplete()) status = kAuditIncomplete;
  if (memory == AuditMemory::KeepUntilExit) {
    static Read* kept = nullptr;  // still reachable, never freed
    delete kept;
    kept = read.release();
  }
  return status;
}

}  // namespace qvzhost::audit
