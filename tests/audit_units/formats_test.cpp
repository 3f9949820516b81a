// The table of report formats: every format it names is taken by --format, named in the command's
// help and usage, and in the documentation of the audit.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "host/audit/audit.h"
#include "host/audit/report_formats.h"
#include "host/audit/report_shared.h"

namespace qvzhost::audit {
namespace {

std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Formats, EachNameIsFoundAndOnce) {
  std::set<std::string_view> names;
  for (const Format& f : kFormats) {
    EXPECT_TRUE(names.insert(f.name).second) << f.name;
    ASSERT_EQ(FindFormat(f.name), &f) << f.name;
    EXPECT_EQ(&FormatOf(f.format), &f) << f.name;
    EXPECT_FALSE(f.description.empty()) << f.name;
    EXPECT_NE(f.start, nullptr) << f.name;
    EXPECT_NE(f.neverBuilt, nullptr) << f.name;
  }
  EXPECT_EQ(FindFormat("xml"), nullptr);
  EXPECT_EQ(FindFormat("JSON"), nullptr);  // as given, exact
  EXPECT_EQ(FindFormat(""), nullptr);
}

TEST(Formats, HelpAndUsageNameEveryFormat) {
  const std::string help = AuditHelp();
  std::string list;
  for (const Format& f : kFormats) {
    if (!list.empty()) list += '|';
    list += f.name;
    const std::string row = "    " + std::string(f.name) + " ";
    EXPECT_NE(help.find(row), std::string::npos) << "help audit lists no " << f.name;
    EXPECT_NE(help.find(std::string(f.description) + "\n"), std::string::npos) << f.name;
  }
  EXPECT_EQ(FormatNames("|", "|"), list);
  EXPECT_NE(AuditUsage(0).find("[--format " + list + "]"), std::string::npos);
  EXPECT_EQ(help.rfind(AuditUsage(0), 0), 0u);
}

TEST(Formats, DocsNameEveryFormat) {
  const std::string docs = ReadFile(QVZ_AUDIT_DOCS);
  ASSERT_FALSE(docs.empty()) << QVZ_AUDIT_DOCS;
  EXPECT_NE(docs.find("[--format " + FormatNames("|", "|") + "]"), std::string::npos) << "the usage in the docs";
  for (const Format& f : kFormats)
    EXPECT_NE(docs.find("`--format " + std::string(f.name) + "`"), std::string::npos)
        << "the docs do not describe " << f.name;
}

// GitHub's workflow commands: "%", CR and LF escaped in the message, ":" and "," too in a property,
// other control characters shown as every report shows them.
TEST(Formats, WorkflowCommandEscaping) {
  const struct {
    const char* in;
    bool property;
    const char* out;
  } cases[] = {
      {"a%b\r\nc:d,e", false, "a%25b%0D%0Ac:d,e"},
      {"a%b\r\nc:d,e", true, "a%25b%0D%0Ac%3Ad%2Ce"},
      {"100%25", false, "100%2525"},
      {"\x1B[31m\nx", false, "\\x1B[31m%0Ax"},
      {"::error::x", true, "%3A%3Aerror%3A%3Ax"},
      {"", true, ""},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendWorkflowText(out, c.in, c.property);
    EXPECT_EQ(out, c.out) << c.in;
  }
}

// A terminal's text: each byte to escape found wherever it is in a run of plain text, whatever its
// place in a group of eight bytes; tabs and UTF-8 kept.
TEST(Formats, ShownTextEscapesEveryControlInLongRuns) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"Var policy As Integer = r.cachePolicy", "Var policy As Integer = r.cachePolicy"},
      {"abcdefg\x7Fhijklmnop", "abcdefg\\x7Fhijklmnop"},
      {"abcdefgh\x7Fijklmnop", "abcdefgh\\x7Fijklmnop"},
      {"abcdefghijklmno\x1F", "abcdefghijklmno\\x1F"},
      {std::string("abcdefghijk\0mnop", 16), "abcdefghijk\\x00mnop"},
      {"\tabcdefgh\tijklmnop\t", "\tabcdefgh\tijklmnop\t"},
      {"abcdefgh\x1B[31mijklmnop", "abcdefgh\\x1B[31mijklmnop"},
      {"abcdefg\xC3\xA9hijklmnop", "abcdefg\xC3\xA9hijklmnop"},
      {"abcdefgh\xFFijklmnop", "abcdefgh\\xFFijklmnop"},
      {" !~}|{`_^]\\[@?>=<;:", " !~}|{`_^]\\[@?>=<;:"},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendShown(out, c.in);
    EXPECT_EQ(out, c.out) << c.in;
  }
}

// The same, on random text of plain bytes, tabs, controls, DEL, C1 and bidirectional controls,
// characters of two to four bytes and broken ones, against the bytes shown one by one.
TEST(Formats, ShownTextAsByteByByte) {
  const auto reference = [](std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
      std::string one;
      AppendShown(one, s.substr(i, 1));  // a byte alone: plain, escaped, or a broken character
      const auto c = static_cast<unsigned char>(s[i]);
      const size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      if (n > 1 && i + n <= s.size()) {
        std::string whole;
        AppendShown(whole, s.substr(i, n));
        if (whole.rfind("\\x", 0) != 0) {  // a whole character: shown as it is or as \u
          out += whole;
          i += n - 1;
          continue;
        }
      }
      out += one;
    }
    return out;
  };
  const std::vector<std::string> pieces = {"a",
                                           "Z",
                                           " ",
                                           "~",
                                           "\t",
                                           "\n",
                                           "\x1B",
                                           "\x7F",
                                           "\xC2\x85",
                                           "\xC3\xA9",
                                           "\xE2\x80\xAE",
                                           "\xE2\x82\xAC",
                                           "\xF0\x9F\x98\x80",
                                           "\xFF",
                                           "\x80",
                                           "\xE2\x82",
                                           std::string(1, '\0'),
                                           std::string(7, 'x')};
  std::mt19937 random(20270103);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 24);
    for (int k = 0; k < count; ++k) text += pieces[random() % pieces.size()];
    std::string out;
    AppendShown(out, text);
    ASSERT_EQ(out, reference(text)) << testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace qvzhost::audit
