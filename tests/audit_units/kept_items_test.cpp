// An audit that keeps no scanned item (each is scanned again when its uses are searched) reports
// every fixture project byte for byte as one that keeps them all, in every format.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "host/answers.h"
#include "host/audit/audit.h"
#include "host/host.h"
#include "plugin/plugin_main.h"

namespace qvzhost::audit {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status;
  std::string out, err;
};

Outcome Audit(const fs::path& project, const fs::path& root, AuditFormat format, size_t keptText) {
  Host host(HostOptions{});
  host.Attach(&REALPluginMain);
  AuditOptions options;
  const std::u8string p = project.u8string(), r = root.u8string();
  options.projectPath.assign(p.begin(), p.end());
  options.root = std::string(r.begin(), r.end());
  options.format = format;
  options.keptText = keptText;
  std::ostringstream out, err;
  const auto answers = ProbeAnswers(host, {});
  const AnswerBook book(*answers);
  const int status = RunAudit(book, options, out, err);
  return {status, out.str(), err.str()};
}

TEST(AuditKeptItems, ScanningAgainGivesTheSameReports) {
  const fs::path projects = fs::path(QVZ_AUDIT_PROJECTS);
  size_t audited = 0;
  for (const auto& dir : fs::directory_iterator(projects)) {
    const std::u8string u8name = dir.path().filename().u8string();
    const std::string name(u8name.begin(), u8name.end());
    if (!dir.is_directory() || name.rfind("bad_", 0) == 0) continue;
#ifdef _WIN32
    if (name == "case_differs") continue;  // Windows finds a file whatever its letter case
#endif
    const fs::path project = dir.path() / (u8name + u8".xojo_project");
    if (!fs::exists(project)) continue;
    for (AuditFormat format : {AuditFormat::Text, AuditFormat::Json, AuditFormat::Sarif}) {
      const Outcome all = Audit(project, dir.path(), format, size_t{64} << 20);
      const Outcome none = Audit(project, dir.path(), format, 0);
      EXPECT_EQ(all.status, none.status) << project;
      EXPECT_EQ(all.out, none.out) << project;
      EXPECT_EQ(all.err, none.err) << project;
      EXPECT_FALSE(all.out.empty()) << project;
    }
    ++audited;
  }
  EXPECT_GE(audited, 20u);
}

}  // namespace
}  // namespace qvzhost::audit
