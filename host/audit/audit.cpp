#include "host/audit/audit.h"

#include <ostream>

#include "host/audit/answer_book.h"
#include "host/audit/findings_report.h"
#include "host/audit/project.h"
#include "host/audit/scanner.h"
#include "host/audit/uses.h"

namespace qvzhost::audit {

int RunAudit(Host& host, const std::string& projectPath, AuditFormat format, std::ostream& out, std::ostream& err) {
  Project project;
  std::vector<ItemCode> items;
  try {
    project = ReadProject(projectPath);
    items.reserve(project.items.size());
    for (const ProjectItem& item : project.items) {
      if (item.code) items.push_back(ScanItem(item));
    }
  } catch (const InputError& e) {
    err << "plugin-host: " << e.message << "\n";
    return kAuditBadInput;
  }
  AnswerBook answers(host);
  const std::vector<Use> uses = FindUses(host, answers, items);
  const AuditData data{project, items, uses, host.Classes().size()};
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
  return Summarize(uses).Findings() ? kAuditFindings : kAuditClean;
}

}  // namespace qvzhost::audit
