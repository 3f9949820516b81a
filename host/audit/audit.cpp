#include "host/audit/audit.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>

#include "host/audit/answer_book.h"
#include "host/audit/findings_report.h"
#include "host/audit/project.h"
#include "host/audit/scanner.h"
#include "host/audit/uses.h"

namespace qvzhost::audit {

namespace {

// Reads and scans the code items, a few at a time on worker threads; the first bad item in the
// project's order is the one reported.
std::vector<ItemCode> ScanItems(const Project& project) {
  std::vector<const ProjectItem*> code;
  for (const ProjectItem& item : project.items)
    if (item.code) code.push_back(&item);
  std::vector<ItemCode> items(code.size());
  std::vector<std::optional<InputError>> errors(code.size());
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < code.size();) {
      try {
        items[i] = ScanItem(*code[i]);
      } catch (const InputError& e) {
        errors[i] = e;
      } catch (const std::exception& e) {
        errors[i] = InputError{code[i]->file + ": " + e.what()};
      }
    }
  };
  const size_t threads = std::min<size_t>({std::max(1u, std::thread::hardware_concurrency()), 8, code.size() / 8 + 1});
  std::vector<std::thread> pool;
  for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  for (auto& e : errors)
    if (e) throw *e;
  return items;
}

}  // namespace

int RunAudit(Host& host, const std::string& projectPath, AuditFormat format, std::ostream& out, std::ostream& err,
             AuditMemory memory) {
  // The project's text, tokens and uses: most of what an audit allocates, on several threads.
  struct Read {
    Project project;
    std::vector<ItemCode> items;
    std::vector<Use> uses;
  };
  auto read = std::make_unique<Read>();
  try {
    read->project = ReadProject(projectPath);
    read->items = ScanItems(read->project);
  } catch (const InputError& e) {
    err << "plugin-host: " << e.message << "\n";
    return kAuditBadInput;
  }
  AnswerBook answers(host);
  read->uses = FindUses(host, answers, read->items);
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
