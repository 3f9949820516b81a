// The audit from an answers document alone, as a build without the host simulator runs it: this
// suite links the audit and the answers library, no host, no library loading. The committed answers
// (tests/audit/answers/expected.json, the plugin's) reproduce every fixture's committed reports.
#include "host/answers_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/audit/audit.h"

namespace qvzhost::audit {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends as they are on disk, since the tests compare bytes. A file that
// cannot be opened gives an empty string, not an error.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Forward slashes on every platform, so names can be compared with "/" and match the committed
// reports. The copy is made unit by unit because a u8string does not convert to std::string.
std::string Utf8(const fs::path& p) {
  const std::u8string u = p.generic_u8string();
  return std::string(u.begin(), u.end());
}

const std::string& Document() {
  static const std::string text = ReadAll(fs::path(QVZ_AUDIT_ANSWERS));
  return text;
}

// The emptiness check comes first because ReadAll gives an empty text for a missing file.
TEST(AnswersDocument, WrittenAgainGivesTheSameBytes) {
  ASSERT_FALSE(Document().empty());
  const std::unique_ptr<const PluginAnswers> answers = ReadAnswers(Document());
  EXPECT_GE(answers->Classes().size(), 11u);
  const std::string again = AnswersJson(*answers);
  // The form with both ends stops at the shorter text, so a document that is only cut short is
  // reported at its last common byte.
  const auto differ = std::mismatch(again.begin(), again.end(), Document().begin(), Document().end());
  EXPECT_TRUE(again == Document()) << "first differs at byte " << (differ.first - again.begin()) << ": "
                                   << std::string(differ.first, std::min(differ.first + 80, again.end()));
}

// A value the reader refuses is quoted on the message's one line, whatever bytes it holds.
TEST(AnswersDocument, ARefusedValueIsQuotedOnOneLine) {
  const std::string when = "\"when\": \"";
  // Each pair is a JSON escape put into the document and the form the message must show. The
  // reader decodes the escape to a real control character, which the message has to escape again.
  for (const auto& [inserted, shown] : {std::pair{std::string("\\n"), std::string("h\\ndleSet")},
                                        std::pair{std::string("\\r\\t"), std::string("h\\r\\tdleSet")},
                                        std::pair{std::string("\\u0001"), std::string("h\\x01dleSet")}}) {
    std::string document = Document();
    const size_t at = document.find(when + "handleSet\"");
    ASSERT_NE(at, std::string::npos);
    document.insert(at + when.size() + 1, inserted);  // "h" + inserted + "andleSet"
    // Taking out "an" leaves h, the escape and "dleSet": with \n inserted, handleSet ends as
    // h\ndleSet, the text the message is searched for.
    document.erase(at + when.size() + 1 + inserted.size(), 2);
    try {
      (void)ReadAnswers(document);
      ADD_FAILURE() << "read: " << inserted;
    } catch (const AnswersError& e) {
      const std::string message = e.what();
      EXPECT_EQ(message.find_first_of("\n\r\t\x01"), std::string::npos) << message;
      EXPECT_NE(message.find(": \"" + shown + "\" is none of "), std::string::npos) << message;
    }
  }
}

TEST(AnswersDocument, ReproducesEveryFixtureReport) {
  const std::unique_ptr<const PluginAnswers> answers = ReadAnswers(Document());
  const AnswerBook book(*answers);
  const fs::path projects(QVZ_AUDIT_PROJECTS);
  // The working directory belongs to the whole process and is not put back; the answers were read
  // before it changes.
  fs::current_path(projects);  // as run_audit.cmake runs plugin-host: paths relative to the projects
  const std::vector<std::string> extensions = {".xojo_project", ".rbvcp", ".xojo_xml_project", ".xojo_binary_project",
                                               ".rbp"};
  size_t compared = 0;
  for (const auto& dir : fs::directory_iterator(projects)) {
    if (!dir.is_directory()) continue;
    const std::string name = Utf8(dir.path().filename());
#ifdef _WIN32
    if (name == "case_differs") continue;  // Windows finds a file whatever its letter case
#endif
    std::vector<std::string> found;
    for (const auto& f : fs::recursive_directory_iterator(dir.path())) {
      const fs::path rel = fs::relative(f.path(), projects);
      // The depth counts path parts from the projects directory: name/file has 2 and name/sub/file
      // has 3, while anything deeper is passed over.
      if (std::distance(rel.begin(), rel.end()) > 3 || Utf8(f.path().stem()) != name) continue;
      const std::string ext = Utf8(f.path().extension());
      // A file without an extension counts only directly in its fixture's directory, as name/name.
      if (ext.empty() ? Utf8(rel) == name + "/" + name
                      : std::find(extensions.begin(), extensions.end(), ext) != extensions.end())
        found.push_back(Utf8(rel));
    }
    // A directory with no project file is skipped here too.
    if (found.size() != 1) continue;  // run_audit.cmake's choice among several is not made again here
    AuditOptions options;
    options.projectPath = found[0];
    options.root = name;
    // Options are read as pairs split at white space, so a value cannot hold a space. Without an
    // arguments.txt the text is empty and the defaults stay.
    std::istringstream arguments(ReadAll(dir.path() / "arguments.txt"));
    for (std::string option, value; arguments >> option >> value;) {
      if (option == "--baseline") options.baseline = value;
      if (option == "--xojo-version") options.xojoVersion = ParseXojoVersion(value);
    }
    for (const auto& [format, file] :
         {std::pair{AuditFormat::Text, "expected.txt"}, std::pair{AuditFormat::Json, "expected_json.txt"},
          std::pair{AuditFormat::Sarif, "expected_sarif.txt"}}) {
      if (!fs::exists(dir.path() / file)) continue;
      options.format = format;
      std::ostringstream out, err;
      const int status = RunAudit(book, options, out, err);
      std::string actual = out.str();
      // Standard error and the exit status are joined to the report, so one comparison covers all
      // three. A run with status 3 and no errors ends in "--- exit status 3".
      if (!err.str().empty()) actual += "--- standard error\n" + err.str();
      actual += "--- exit status " + std::to_string(status) + "\n";
      EXPECT_EQ(actual, ReadAll(dir.path() / file)) << name << " " << file;
      ++compared;
    }
  }
  // Skipped directories and absent expected files pass silently, so this floor catches a run that
  // compared too little. With at most three formats a fixture, 120 takes at least 40 fixtures.
  EXPECT_GE(compared, 120u);
}

}  // namespace
}  // namespace qvzhost::audit
