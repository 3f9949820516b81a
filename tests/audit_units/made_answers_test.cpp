// The answers made while the audit scans the project: answers that cannot be made are all the
// audit says, whatever is wrong with the project; made, they give the report the same answers
// given give.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/answers_document.h"
#include "host/audit/audit.h"
#include "host/audit/xojo_source.h"

namespace qvzhost::audit {
namespace {

namespace fs = std::filesystem;

// Parses the answers document anew on each call and hands the caller its own copy, so the function
// serves both as the source of given answers and as a maker.
std::unique_ptr<const PluginAnswers> PluginsAnswers() {
  std::ifstream in(fs::path(QVZ_AUDIT_ANSWERS), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return ReadAnswers(s.str());
}

// Both tests walk this list, so each project is audited with answers that fail and with answers
// that succeed.
const char* const kProjects[] = {
    "bad_not_utf8/bad_not_utf8.xojo_project",
    "missing/missing.xojo_project",
    "bad_missing_item/bad_missing_item.xojo_project",
    "bad_config_json/bad_config_json.xojo_project",
    "bad_empty_project/bad_empty_project.xojo_project",
    "mobile_project/mobile_project.xojo_project",
    "bad_unterminated_if/bad_unterminated_if.xojo_project",
    "guarded/guarded.xojo_project",
};

// The root is the project's own folder: "guarded/guarded.xojo_project" is audited with "guarded"
// as its root.
AuditOptions Options(const char* project) {
  AuditOptions options;
  options.projectPath = (fs::path(QVZ_AUDIT_PROJECTS) / project).string();
  options.root = fs::path(options.projectPath).parent_path().string();
  return options;
}

TEST(MadeAnswers, UnmadeAnswersAreAllTheAuditSays) {
  for (const char* project : kProjects) {
    int made = 0;
    // The return type is spelled out because a body that only throws would deduce void, which
    // MakeAnswers could not take.
    const MakeAnswers make = [&]() -> std::unique_ptr<const PluginAnswers> {
      ++made;
      throw InputError{"p.so: not loaded"};
    };
    std::ostringstream out, err;
    EXPECT_EQ(RunAudit(make, Options(project), out, err), kAuditBadInput) << project;
    EXPECT_EQ(err.str(), "plugin-host: p.so: not loaded\n") << project;
    EXPECT_EQ(out.str(), "") << project;
    // Exactly one call: a faulty project must not keep the maker from being asked, nor its failure
    // cause a second try.
    EXPECT_EQ(made, 1) << project;
  }
}

TEST(MadeAnswers, MadeGiveTheReportGivenGive) {
  const std::unique_ptr<const PluginAnswers> answers = PluginsAnswers();
  const AnswerBook book(*answers);
  for (const char* project : kProjects) {
    std::ostringstream givenOut, givenErr, madeOut, madeErr;
    const int given = RunAudit(book, Options(project), givenOut, givenErr);
    const int made = RunAudit(MakeAnswers(PluginsAnswers), Options(project), madeOut, madeErr);
    // Compared with the other run, not with a fixed status, so a project refused with given
    // answers must be refused alike with made ones.
    EXPECT_EQ(made, given) << project;
    EXPECT_EQ(madeOut.str(), givenOut.str()) << project;
    EXPECT_EQ(madeErr.str(), givenErr.str()) << project;
  }
}

}  // namespace
}  // namespace qvzhost::audit
