#include "host/audit/audit.h"

#include <algorithm>
#include <memory>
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

// Reads and scans the code items on the pool's threads; the first bad item in the project's
// order is the one reported.
std::vector<ItemCode> ScanItems(const Project& project, WorkerPool& pool) {
  std::vector<const ProjectItem*> code;
  for (const ProjectItem& item : project.items)
    if (item.code) code.push_back(&item);
  std::vector<ItemCode> items(code.size());
  std::vector<std::optional<InputError>> errors(code.size());
  pool.ForEach(code.size(), [&](size_t, size_t i) {
    try {
      items[i] = ScanItem(*code[i]);
    } catch (const InputError& e) {
      errors[i] = e;
    } catch (const std::exception& e) {
      errors[i] = InputError{code[i]->file + ": " + e.what()};
    }
  });
  for (auto& e : errors)
    if (e) throw *e;
  return items;
}

// A few threads for a project of many items, none for a small one.
size_t ThreadsFor(const Project& project) {
  const size_t hardware = std::max(1u, std::thread::hardware_concurrency());
  return std::min<size_t>({hardware, 8, project.items.size() / 8 + 1});
}

}  // namespace

int RunAudit(Host& host, const std::string& projectPath, AuditFormat format, std::ostream& out, std::ostream& err,
             AuditMemory memory) {
  // The project's text, tokens and uses: most of what an audit allocates, on several threads.
  struct Read {
    Project project;
    std::vector<ItemCode> items;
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
    read->items = ScanItems(read->project, pool);
  } catch (const InputError& e) {
    err << "plugin-host: " << e.message << "\n";
    return kAuditBadInput;
  }
  AnswerBook answers(host);
  read->uses = FindUses(host, answers, read->items, pool);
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
