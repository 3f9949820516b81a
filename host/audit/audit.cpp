#include "host/audit/audit.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <thread>

#include "host/audit/answer_book.h"
#include "host/audit/findings_report.h"
#include "host/audit/project.h"
#include "host/audit/scanner.h"
#include "host/audit/uses.h"
#include "host/audit/worker_pool.h"

namespace qvzhost::audit {

namespace {

// Finds the item files, then reads and scans the code items and what each declares, on the
// pool's threads. A missing item is reported before any other fault; the first in the project's
// order is the one reported.
struct Scanned {
  std::vector<ItemCode> items;
  std::vector<ItemDeclarations> declarations;
};
Scanned ScanItems(Project& project, WorkerPool& pool) {
  const size_t n = project.items.size();
  std::vector<ItemCode> code(n);
  std::vector<ItemDeclarations> declarations(n);
  std::vector<std::optional<InputError>> missing(n), errors(n);
  pool.ForEach(n, [&](size_t, size_t i) {
    ProjectItem& item = project.items[i];
    try {
      FindItemFile(project, item);
    } catch (const InputError& e) {
      missing[i] = e;
      return;
    }
    if (!item.code) return;
    try {
      code[i] = ScanItem(item);
      declarations[i] = ReadDeclarations(code[i]);
    } catch (const InputError& e) {
      errors[i] = e;
    } catch (const std::bad_alloc&) {
      throw;  // not the item's fault: the pool hands it to the caller
    } catch (const std::exception& e) {
      errors[i] = InputError{item.file + ": " + e.what()};
    }
  });
  for (auto& e : missing)
    if (e) throw *e;
  for (auto& e : errors)
    if (e) throw *e;
  Scanned scanned;
  for (size_t i = 0; i < n; ++i) {
    if (!project.items[i].code) continue;
    scanned.items.push_back(std::move(code[i]));
    scanned.declarations.push_back(std::move(declarations[i]));
  }
  return scanned;
}

// A few threads for a project of many items, none for a small one.
size_t ThreadsFor(const Project& project) {
  const size_t hardware = std::max(1u, std::thread::hardware_concurrency());
  return std::min<size_t>({hardware, 8, project.items.size() / 8 + 1});
}

}  // namespace

int RunAudit(Host& host, const std::string& projectPath, AuditFormat format, std::ostream& out, std::ostream& err,
             AuditMemory memory) {
  // The project's items, their scans and uses: most of what an audit allocates, on several threads.
  struct Read {
    Project project;
    std::vector<ItemCode> items;
    std::vector<ItemDeclarations> declarations;
    std::vector<std::vector<Use>> uses;
  };
  auto read = std::make_unique<Read>();
  try {
    read->project = ReadProject(projectPath);
  } catch (const InputError& e) {
    err << "plugin-host: " << e.message << "\n";
    return kAuditBadInput;
  }
  WorkerPool pool(ThreadsFor(read->project));
  try {
    Scanned scanned = ScanItems(read->project, pool);
    read->items = std::move(scanned.items);
    read->declarations = std::move(scanned.declarations);
  } catch (const InputError& e) {
    err << "plugin-host: " << e.message << "\n";
    return kAuditBadInput;
  }
  AnswerBook answers(host);
  read->uses = FindUses(host, answers, read->items, read->declarations, pool);
  const AuditData data{read->project, read->items, read->uses, host.Classes().size()};
  switch (format) {
    case AuditFormat::Text:
      WriteText(data, out);
      break;
    case AuditFormat::Json:
      WriteJson(data, out);
      break;
    case AuditFormat::Sarif:
      WriteSarif(data, out);
      break;
  }
  const int status = Summarize(read->uses).Findings() ? kAuditFindings : kAuditClean;
  if (memory == AuditMemory::KeepUntilExit) {
    static Read* kept = nullptr;  // still reachable, never freed
    delete kept;
    kept = read.release();
  }
  return status;
}

}  // namespace qvzhost::audit
