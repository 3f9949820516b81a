// #If conditions decided for Windows x86-64, Linux x86-64 and Linux arm64, one table per concern.
#include "host/audit/condition.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/audit/xojo_source.h"

namespace qvzhost::audit {
namespace {

// Each target's answer, in the order Windows x86-64, Linux x86-64, Linux arm64: 'T' true,
// 'F' false, '?' undecided.
std::string Lanes(const Targets& t) {
  std::string s;
  for (Tri v : t.on) s += v == Tri::True ? 'T' : v == Tri::False ? 'F' : '?';
  return s;
}

struct Decided {
  std::string lanes;
  bool tooDeep = false;
};

Decided Decide(std::string_view condition, ProjectType type = ProjectType::Unknown,
               std::optional<double> version = std::nullopt) {
  std::vector<XojoToken> tokens;
  TokenizeLine(condition, 1, tokens);
  bool tooDeep = false;
  const Targets t = EvaluateCondition(tokens, ConditionContext{type, version}, &tooDeep);
  return {Lanes(t), tooDeep};
}

struct Case {
  const char* condition;
  const char* lanes;
};

void ExpectAll(const std::vector<Case>& cases, ProjectType type = ProjectType::Unknown,
               std::optional<double> version = std::nullopt) {
  for (const Case& c : cases) {
    const Decided d = Decide(c.condition, type, version);
    EXPECT_EQ(d.lanes, c.lanes) << "#If " << c.condition;
    EXPECT_FALSE(d.tooDeep) << "#If " << c.condition;
  }
}

// What Xojo defines on each of the three targets: the Windows build is 64-bit Intel, both Linux
// builds are 64-bit little-endian, one Intel and one ARM; none is a macOS, classic Mac, PowerPC,
// iOS or Android build, and none is 32-bit or big-endian.
TEST(Condition, DecidesEachTargetWordOnEachTarget) {
  ExpectAll({
      {"TargetWindows", "TFF"},
      {"TargetWin32", "TFF"},
      {"TargetLinux", "FTT"},
      {"TargetMacOS", "FFF"},
      {"TargetMachO", "FFF"},
      {"TargetCocoa", "FFF"},
      {"TargetCarbon", "FFF"},
      {"TargetMacOSClassic", "FFF"},
      {"TargetPPC", "FFF"},
      {"TargetIOS", "FFF"},
      {"TargetAndroid", "FFF"},
      {"TargetMobile", "FFF"},
      {"TargetX86", "TTF"},
      {"TargetARM", "FFT"},
      {"Target64Bit", "TTT"},
      {"Target32Bit", "FFF"},
      {"TargetLittleEndian", "TTT"},
      {"TargetBigEndian", "FFF"},
      {"True", "TTT"},
      {"False", "FFF"},
  });
}

TEST(Condition, ReadsTheWordsInAnyLetterCase) {
  ExpectAll({{"targetwindows", "TFF"},
             {"TARGETLINUX", "FTT"},
             {"targetArm", "FFT"},
             {"tRUE", "TTT"},
             {"not targetx86", "FFT"},
             {"TargetLinux AND targetARM", "FFT"}});
}

// The project's Type decides the kind of application alike on every target: TargetHasGUI only
// for a desktop application (a web application is built as a console one). Unless the type is
// known, they are undecided.
TEST(Condition, DecidesTheApplicationWordsFromTheProjectType) {
  const struct {
    const char* type;
    const char *desktop, *web, *console, *gui;
  } types[] = {
      {"Desktop", "TTT", "FFF", "FFF", "TTT"}, {"desktop", "TTT", "FFF", "FFF", "TTT"},
      {"Console", "FFF", "FFF", "TTT", "FFF"}, {"Service", "FFF", "FFF", "TTT", "FFF"},
      {"Web", "FFF", "TTT", "FFF", "FFF"},     {"Web2", "FFF", "TTT", "FFF", "FFF"},
      {"", "???", "???", "???", "???"},        {"Robot", "???", "???", "???", "???"},
  };
  for (const auto& t : types) {
    const ProjectType type = ProjectTypeFrom(t.type);
    EXPECT_EQ(Decide("TargetDesktop", type).lanes, t.desktop) << "Type=" << t.type;
    EXPECT_EQ(Decide("TargetWeb", type).lanes, t.web) << "Type=" << t.type;
    EXPECT_EQ(Decide("TargetConsole", type).lanes, t.console) << "Type=" << t.type;
    EXPECT_EQ(Decide("TargetHasGUI", type).lanes, t.gui) << "Type=" << t.type;
  }
  // A Xojo Cloud build is a Linux x86-64 web application deployed there: perhaps, for a web project.
  EXPECT_EQ(Decide("TargetXojoCloud", ProjectTypeFrom("Web")).lanes, "F?F");
  EXPECT_EQ(Decide("TargetXojoCloud", ProjectTypeFrom("Desktop")).lanes, "FFF");
  EXPECT_EQ(Decide("TargetXojoCloud", ProjectTypeFrom("Console")).lanes, "FFF");
  EXPECT_EQ(ProjectTypeFrom("iOS"), ProjectType::Mobile);
  EXPECT_EQ(ProjectTypeFrom("Android"), ProjectType::Mobile);
  EXPECT_EQ(ProjectTypeFrom("Mobile"), ProjectType::Mobile);
}

TEST(Condition, CombinesTheWordsOfTheApplicationAndTheTarget) {
  ExpectAll({{"TargetDesktop And TargetWindows", "TFF"},
             {"TargetConsole Or TargetARM", "FFT"},
             {"TargetHasGUI And Not TargetLinux", "TFF"},
             {"TargetWeb Or TargetX86", "TTF"}},
            ProjectTypeFrom("Desktop"));
}

// True, False and DebugBuild (which the audit cannot decide) through each operator: a
// three-valued logic, where a decided side can settle And and Or.
TEST(Condition, AppliesEachLogicalOperatorWithThreeValues) {
  ExpectAll({
      {"Not True", "FFF"},
      {"Not False", "TTT"},
      {"Not DebugBuild", "???"},
      {"True And True", "TTT"},
      {"True And False", "FFF"},
      {"False And True", "FFF"},
      {"True And DebugBuild", "???"},
      {"DebugBuild And False", "FFF"},
      {"False Or False", "FFF"},
      {"False Or True", "TTT"},
      {"False Or DebugBuild", "???"},
      {"DebugBuild Or True", "TTT"},
      {"True Xor True", "FFF"},
      {"True Xor False", "TTT"},
      {"False Xor True", "TTT"},
      {"False Xor False", "FFF"},
      {"DebugBuild Xor False", "???"},
      {"True Xor DebugBuild", "???"},
  });
}

// Each operator on words that differ between the targets works target by target.
TEST(Condition, AppliesEachOperatorTargetByTarget) {
  ExpectAll({
      {"Not TargetWindows", "FTT"},
      {"TargetLinux And TargetX86", "FTF"},
      {"TargetWindows Or TargetARM", "TFT"},
      {"TargetX86 Xor TargetLinux", "TFT"},
      {"TargetWindows = TargetX86", "TFT"},
      {"Target64Bit = TargetLinux", "FTT"},
      {"TargetWindows <> TargetX86", "FTF"},
      {"TargetLinux And DebugBuild", "F??"},
      {"TargetLinux Or DebugBuild", "?TT"},
      {"TargetARM = DebugBuild", "???"},
      {"(DebugBuild Or TargetARM) = TargetLinux", "??T"},
      {"(DebugBuild And TargetWindows) <> TargetX86", "?TF"},
      {"TargetDesktop = TargetWindows", "???"},  // the project's type is not known
  });
}

TEST(Condition, ComparesNumbers) {
  ExpectAll({
      {"2 = 2", "TTT"},
      {"2 = 3", "FFF"},
      {"2 <> 3", "TTT"},
      {"2 <> 2", "FFF"},
      {"2 < 3", "TTT"},
      {"3 < 2", "FFF"},
      {"2 < 2", "FFF"},
      {"2 <= 2", "TTT"},
      {"3 <= 2", "FFF"},
      {"3 > 2", "TTT"},
      {"2 > 2", "FFF"},
      {"2 >= 2", "TTT"},
      {"2 >= 3", "FFF"},
      {"2019.03 < 2019.1", "TTT"},
      {"1.5 = 1.50", "TTT"},
      // Only numbers are ordered, only numbers and booleans compared: anything else is undecided.
      {"TargetWindows < TargetLinux", "???"},
      {"\"a\" = \"a\"", "???"},
      {"kLevel = 2", "???"},
      {"2 = True", "???"},
      {"1e = 1", "???"},
  });
}

// XojoVersion and RBVersion are the IDE's version: undecided unless the user gives it.
TEST(Condition, DecidesTheVersionOnlyWhenItIsGiven) {
  const std::vector<Case> unknown = {
      {"XojoVersion >= 2019.03", "???"}, {"RBVersion < 2012", "???"}, {"XojoVersion = 2019.03", "???"},
      {"XojoVersion <> 2019.03", "???"}, {"DebugBuild", "???"},       {"Not DebugBuild", "???"},
  };
  ExpectAll(unknown);
  ExpectAll({{"XojoVersion >= 2019.03", "TTT"},
             {"XojoVersion > 2023.03", "FFF"},
             {"XojoVersion = 2023.03", "TTT"},
             {"XojoVersion <> 2023.03", "FFF"},
             {"RBVersion < 2012", "FFF"},
             {"RBVersion >= 2012", "TTT"},
             {"DebugBuild", "???"},
             {"TargetARM And XojoVersion >= 2020", "FFT"}},
            ProjectType::Unknown, 2023.03);
  ExpectAll({{"XojoVersion >= 2019.03", "FFF"}, {"XojoVersion < 2019.03", "TTT"}}, ProjectType::Unknown, 2019.02);
}

// A word false on every target settles the condition, whatever the version: the code is guarded.
TEST(Condition, SettlesAMixOfPlatformWordsAndComparisons) {
  ExpectAll({
      {"TargetMacOS And XojoVersion >= 2019.03", "FFF"},
      {"TargetMacOS And XojoVersion <> 2019.03", "FFF"},
      {"XojoVersion < 2019.03 And TargetIOS", "FFF"},
      {"TargetMacOS And (XojoVersion >= 2019.03 Or DebugBuild)", "FFF"},
      {"TargetLinux And XojoVersion <> 2019.03", "F??"},
      {"TargetWindows Or XojoVersion >= 2019.03", "T??"},
      {"Target64Bit Or XojoVersion >= 2019.03", "TTT"},
      {"Not TargetWindows And RBVersion > 2010", "F??"},
  });
}

// Comparisons bind tighter than Not, Not tighter than And, And tighter than Or and Xor, which
// bind alike, from the left.
TEST(Condition, BindsOperatorsByPrecedence) {
  ExpectAll({
      {"True Or False And False", "TTT"},
      {"False And False Or True", "TTT"},
      {"Not False And False", "FFF"},
      {"Not True Or True", "TTT"},
      {"True Xor True And False", "TTT"},
      {"True Or True Xor True", "FFF"},
      {"True Xor True Or True", "TTT"},
      {"Not 2 = 3", "TTT"},
      {"Not 2 < 3 Or False", "FFF"},
      {"False = False And False", "FFF"},
  });
}

TEST(Condition, GroupsWithBrackets) {
  ExpectAll({
      {"(True Or False) And False", "FFF"},
      {"True Or (False And False)", "TTT"},
      {"Not (False And False)", "TTT"},
      {"(True Or True) Xor True", "FFF"},
      {"True Or (True Xor True)", "TTT"},
      {"(TargetLinux)", "FTT"},
      {"((((TargetARM))))", "FFT"},
      {"Not (TargetWindows Or TargetARM)", "FTF"},
      {"Not (Not (TargetWindows))", "TFF"},
      {"(TargetLinux And (TargetX86 Or (TargetWindows)))", "FTF"},
      {"TargetLinux And Not (TargetARM Or (False And TargetX86))", "FTF"},
      {"(XojoVersion >= 2019.03) And TargetMacOS", "FFF"},
  });
}

// What does not parse is undecided, never a guess.
TEST(Condition, LeavesWhatDoesNotParseUndecided) {
  ExpectAll({
      {"", "???"},
      {"And", "???"},
      {"Not", "???"},
      {"True And", "???"},
      {"Or True", "???"},
      {"(True", "???"},
      {"True)", "???"},
      {"()", "???"},
      {"True False", "???"},
      {"TargetWindows TargetLinux", "???"},
      {"True = ", "???"},
      {"True + False", "???"},
      {"(True))", "???"},
      {"2", "???"},
      {"\"TargetWindows\"", "???"},
  });
}

std::string Nested(size_t depth, std::string_view inner) {
  return std::string(depth, '(') + std::string(inner) + std::string(depth, ')');
}

// Up to 256 brackets deep a condition is decided; deeper it is an input error.
TEST(Condition, LimitsTheDepthOfBrackets) {
  const struct {
    size_t depth;
    const char* lanes;
    bool tooDeep;
  } cases[] = {{1, "FFT", false}, {255, "FFT", false}, {256, "FFT", false}, {257, "???", true}, {5000, "???", true}};
  for (const auto& c : cases) {
    const Decided d = Decide(Nested(c.depth, "TargetARM"));
    EXPECT_EQ(d.lanes, c.lanes) << c.depth << " deep";
    EXPECT_EQ(d.tooDeep, c.tooDeep) << c.depth << " deep";
  }
  // Brackets opened one after another, each closed, count one level each.
  std::string siblings;
  for (int k = 0; k < 300; ++k) siblings += k == 0 ? "(True)" : " And (True)";
  EXPECT_EQ(Decide(siblings).lanes, "TTT");
  EXPECT_FALSE(Decide(siblings).tooDeep);
  // Not before each bracket costs no depth of its own.
  std::string nots;
  for (int k = 0; k < 256; ++k) nots += "Not (";
  nots += "TargetWindows" + std::string(256, ')');
  EXPECT_EQ(Decide(nots).lanes, "TFF");
}

TEST(Condition, NamesTheTargetsForPeople) {
  const struct {
    const char* lanes;
    const char* names;
  } cases[] = {{"TTT", "Windows and Linux"},
               {"TFF", "Windows"},
               {"FTT", "Linux"},
               {"FTF", "Linux x86-64"},
               {"FFT", "Linux arm64"},
               {"TTF", "Windows and Linux x86-64"},
               {"TFT", "Windows and Linux arm64"},
               {"FFF", ""}};
  for (const auto& c : cases) {
    Targets t;
    for (size_t i = 0; i < kTargetCount; ++i) t.on[i] = c.lanes[i] == 'T' ? Tri::True : Tri::False;
    EXPECT_EQ(TargetNames(t, Tri::True), c.names) << c.lanes;
  }
}

}  // namespace
}  // namespace qvzhost::audit
