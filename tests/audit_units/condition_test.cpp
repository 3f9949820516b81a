// #If conditions decided for Windows x86-64, Windows arm64, Linux x86-64 and Linux arm64, one table per
// concern.
#include "host/audit/condition.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/audit/xojo_source.h"

namespace qvzhost::audit {
namespace {

// Each target's answer, in the order Windows x86-64, Windows arm64, Linux x86-64, Linux arm64:
// 'T' true, 'F' false, '?' undecided.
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

// What Xojo defines on each of the four targets: each system has a 64-bit little-endian Intel
// build and a 64-bit little-endian ARM one (TargetWin32 is every Windows build); none is a macOS,
// classic Mac, PowerPC, iOS or Android build, and none is 32-bit or big-endian.
TEST(Condition, DecidesEachTargetWordOnEachTarget) {
  ExpectAll({
      {"TargetWindows", "TTFF"},
      {"TargetWin32", "TTFF"},
      {"TargetLinux", "FFTT"},
      {"TargetMacOS", "FFFF"},
      {"TargetMachO", "FFFF"},
      {"TargetCocoa", "FFFF"},
      {"TargetCarbon", "FFFF"},
      {"TargetMacOSClassic", "FFFF"},
      {"TargetPPC", "FFFF"},
      {"TargetIOS", "FFFF"},
      {"TargetAndroid", "FFFF"},
      {"TargetMobile", "FFFF"},
      {"TargetX86", "TFTF"},
      {"TargetARM", "FTFT"},
      {"Target64Bit", "TTTT"},
      {"Target32Bit", "FFFF"},
      {"TargetLittleEndian", "TTTT"},
      {"TargetBigEndian", "FFFF"},
      {"True", "TTTT"},
      {"False", "FFFF"},
  });
}

// Windows on ARM is a Windows build and an ARM one, not an Intel one: the conditions that tell it
// apart from Windows x86-64 and from Linux arm64.
TEST(Condition, TellsWindowsArm64Apart) {
  ExpectAll({
      {"TargetWindows And TargetX86", "TFFF"},
      {"TargetWindows And TargetARM", "FTFF"},
      {"TargetWin32 And Not TargetX86", "FTFF"},
      {"TargetARM And Not TargetLinux", "FTFF"},
      {"Not TargetX86", "FTFT"},
      {"TargetWindows And Target64Bit And TargetLittleEndian And Not Target32Bit", "TTFF"},
      {"TargetWindows And TargetARM And TargetBigEndian", "FFFF"},
      {"TargetWindows Xor TargetARM", "TFFT"},
      {"TargetARM And DebugBuild", "F?F?"},
      {"TargetWindows And Not TargetARM Or TargetLinux And TargetARM", "TFFT"},
  });
  // Never a Xojo Cloud build, which runs on Linux x86-64 only.
  EXPECT_EQ(Decide("TargetXojoCloud And TargetWindows", ProjectTypeFrom("Web")).lanes, "FFFF");
  EXPECT_EQ(Decide("Not TargetXojoCloud", ProjectTypeFrom("Web")).lanes, "TT?T");
  EXPECT_EQ(Decide("TargetDesktop And TargetARM", ProjectTypeFrom("Desktop")).lanes, "FTFT");
}

TEST(Condition, ReadsTheWordsInAnyLetterCase) {
  ExpectAll({{"targetwindows", "TTFF"},
             {"TARGETLINUX", "FFTT"},
             {"targetArm", "FTFT"},
             {"tRUE", "TTTT"},
             {"not targetx86", "FTFT"},
             {"TargetLinux AND targetARM", "FFFT"}});
}

// The project's Type decides the kind of application alike on every target: TargetHasGUI only
// for a desktop application (a web application is built as a console one). Unless the type is
// known, they are undecided.
TEST(Condition, DecidesTheApplicationWordsFromTheProjectType) {
  const struct {
    const char* type;
    const char *desktop, *web, *console, *gui;
  } types[] = {
      {"Desktop", "TTTT", "FFFF", "FFFF", "TTTT"}, {"desktop", "TTTT", "FFFF", "FFFF", "TTTT"},
      {"Console", "FFFF", "FFFF", "TTTT", "FFFF"}, {"Service", "FFFF", "FFFF", "TTTT", "FFFF"},
      {"Web", "FFFF", "TTTT", "FFFF", "FFFF"},     {"Web2", "FFFF", "TTTT", "FFFF", "FFFF"},
      {"", "????", "????", "????", "????"},        {"Robot", "????", "????", "????", "????"},
  };
  for (const auto& t : types) {
    const ProjectType type = ProjectTypeFrom(t.type);
    EXPECT_EQ(Decide("TargetDesktop", type).lanes, t.desktop) << "Type=" << t.type;
    EXPECT_EQ(Decide("TargetWeb", type).lanes, t.web) << "Type=" << t.type;
    EXPECT_EQ(Decide("TargetConsole", type).lanes, t.console) << "Type=" << t.type;
    EXPECT_EQ(Decide("TargetHasGUI", type).lanes, t.gui) << "Type=" << t.type;
  }
  // A Xojo Cloud build is a Linux x86-64 web application deployed there: perhaps, for a web project.
  EXPECT_EQ(Decide("TargetXojoCloud", ProjectTypeFrom("Web")).lanes, "FF?F");
  EXPECT_EQ(Decide("TargetXojoCloud", ProjectTypeFrom("Desktop")).lanes, "FFFF");
  EXPECT_EQ(Decide("TargetXojoCloud", ProjectTypeFrom("Console")).lanes, "FFFF");
  EXPECT_EQ(ProjectTypeFrom("iOS"), ProjectType::Mobile);
  EXPECT_EQ(ProjectTypeFrom("Android"), ProjectType::Mobile);
  EXPECT_EQ(ProjectTypeFrom("Mobile"), ProjectType::Mobile);
}

TEST(Condition, CombinesTheWordsOfTheApplicationAndTheTarget) {
  ExpectAll({{"TargetDesktop And TargetWindows", "TTFF"},
             {"TargetConsole Or TargetARM", "FTFT"},
             {"TargetHasGUI And Not TargetLinux", "TTFF"},
             {"TargetWeb Or TargetX86", "TFTF"}},
            ProjectTypeFrom("Desktop"));
}

// True, False and DebugBuild (which the audit cannot decide) through each operator: a
// three-valued logic, where a decided side can settle And and Or.
TEST(Condition, AppliesEachLogicalOperatorWithThreeValues) {
  ExpectAll({
      {"Not True", "FFFF"},
      {"Not False", "TTTT"},
      {"Not DebugBuild", "????"},
      {"True And True", "TTTT"},
      {"True And False", "FFFF"},
      {"False And True", "FFFF"},
      {"True And DebugBuild", "????"},
      {"DebugBuild And False", "FFFF"},
      {"False Or False", "FFFF"},
      {"False Or True", "TTTT"},
      {"False Or DebugBuild", "????"},
      {"DebugBuild Or True", "TTTT"},
      {"True Xor True", "FFFF"},
      {"True Xor False", "TTTT"},
      {"False Xor True", "TTTT"},
      {"False Xor False", "FFFF"},
      {"DebugBuild Xor False", "????"},
      {"True Xor DebugBuild", "????"},
  });
}

// Each operator on words that differ between the targets works target by target.
TEST(Condition, AppliesEachOperatorTargetByTarget) {
  ExpectAll({
      {"Not TargetWindows", "FFTT"},
      {"TargetLinux And TargetX86", "FFTF"},
      {"TargetWindows Or TargetARM", "TTFT"},
      {"TargetX86 Xor TargetLinux", "TFFT"},
      {"TargetWindows = TargetX86", "TFFT"},
      {"Target64Bit = TargetLinux", "FFTT"},
      {"TargetWindows <> TargetX86", "FTTF"},
      {"TargetLinux And DebugBuild", "FF??"},
      {"TargetLinux Or DebugBuild", "??TT"},
      {"TargetARM = DebugBuild", "????"},
      {"(DebugBuild Or TargetARM) = TargetLinux", "?F?T"},
      {"(DebugBuild And TargetWindows) <> TargetX86", "??TF"},
      {"TargetDesktop = TargetWindows", "????"},  // the project's type is not known
  });
}

TEST(Condition, ComparesNumbers) {
  ExpectAll({
      {"2 = 2", "TTTT"},
      {"2 = 3", "FFFF"},
      {"2 <> 3", "TTTT"},
      {"2 <> 2", "FFFF"},
      {"2 < 3", "TTTT"},
      {"3 < 2", "FFFF"},
      {"2 < 2", "FFFF"},
      {"2 <= 2", "TTTT"},
      {"3 <= 2", "FFFF"},
      {"3 > 2", "TTTT"},
      {"2 > 2", "FFFF"},
      {"2 >= 2", "TTTT"},
      {"2 >= 3", "FFFF"},
      {"2019.03 < 2019.1", "TTTT"},
      {"1.5 = 1.50", "TTTT"},
      // Only numbers are ordered, only numbers and booleans compared: anything else is undecided.
      {"TargetWindows < TargetLinux", "????"},
      {"\"a\" = \"a\"", "????"},
      {"kLevel = 2", "????"},
      {"2 = True", "????"},
      {"1e = 1", "????"},
  });
}

// XojoVersion and RBVersion are the IDE's version: undecided unless the user gives it.
TEST(Condition, DecidesTheVersionOnlyWhenItIsGiven) {
  const std::vector<Case> unknown = {
      {"XojoVersion >= 2019.03", "????"}, {"RBVersion < 2012", "????"}, {"XojoVersion = 2019.03", "????"},
      {"XojoVersion <> 2019.03", "????"}, {"DebugBuild", "????"},       {"Not DebugBuild", "????"},
  };
  ExpectAll(unknown);
  ExpectAll({{"XojoVersion >= 2019.03", "TTTT"},
             {"XojoVersion > 2023.03", "FFFF"},
             {"XojoVersion = 2023.03", "TTTT"},
             {"XojoVersion <> 2023.03", "FFFF"},
             {"RBVersion < 2012", "FFFF"},
             {"RBVersion >= 2012", "TTTT"},
             {"DebugBuild", "????"},
             {"TargetARM And XojoVersion >= 2020", "FTFT"}},
            ProjectType::Unknown, 2023.03);
  ExpectAll({{"XojoVersion >= 2019.03", "FFFF"}, {"XojoVersion < 2019.03", "TTTT"}}, ProjectType::Unknown, 2019.02);
}

// A word false on every target settles the condition, whatever the version: the code is guarded.
TEST(Condition, SettlesAMixOfPlatformWordsAndComparisons) {
  ExpectAll({
      {"TargetMacOS And XojoVersion >= 2019.03", "FFFF"},
      {"TargetMacOS And XojoVersion <> 2019.03", "FFFF"},
      {"XojoVersion < 2019.03 And TargetIOS", "FFFF"},
      {"TargetMacOS And (XojoVersion >= 2019.03 Or DebugBuild)", "FFFF"},
      {"TargetLinux And XojoVersion <> 2019.03", "FF??"},
      {"TargetWindows Or XojoVersion >= 2019.03", "TT??"},
      {"Target64Bit Or XojoVersion >= 2019.03", "TTTT"},
      {"Not TargetWindows And RBVersion > 2010", "FF??"},
  });
}

// Comparisons bind tighter than Not, Not tighter than And, And tighter than Or and Xor, which
// bind alike, from the left.
TEST(Condition, BindsOperatorsByPrecedence) {
  ExpectAll({
      {"True Or False And False", "TTTT"},
      {"False And False Or True", "TTTT"},
      {"Not False And False", "FFFF"},
      {"Not True Or True", "TTTT"},
      {"True Xor True And False", "TTTT"},
      {"True Or True Xor True", "FFFF"},
      {"True Xor True Or True", "TTTT"},
      {"Not 2 = 3", "TTTT"},
      {"Not 2 < 3 Or False", "FFFF"},
      {"False = False And False", "FFFF"},
  });
}

TEST(Condition, GroupsWithBrackets) {
  ExpectAll({
      {"(True Or False) And False", "FFFF"},
      {"True Or (False And False)", "TTTT"},
      {"Not (False And False)", "TTTT"},
      {"(True Or True) Xor True", "FFFF"},
      {"True Or (True Xor True)", "TTTT"},
      {"(TargetLinux)", "FFTT"},
      {"((((TargetARM))))", "FTFT"},
      {"Not (TargetWindows Or TargetARM)", "FFTF"},
      {"Not (Not (TargetWindows))", "TTFF"},
      {"(TargetLinux And (TargetX86 Or (TargetWindows)))", "FFTF"},
      {"TargetLinux And Not (TargetARM Or (False And TargetX86))", "FFTF"},
      {"(XojoVersion >= 2019.03) And TargetMacOS", "FFFF"},
  });
}

// What does not parse is undecided, never a guess.
TEST(Condition, LeavesWhatDoesNotParseUndecided) {
  ExpectAll({
      {"", "????"},
      {"And", "????"},
      {"Not", "????"},
      {"True And", "????"},
      {"Or True", "????"},
      {"(True", "????"},
      {"True)", "????"},
      {"()", "????"},
      {"True False", "????"},
      {"TargetWindows TargetLinux", "????"},
      {"True = ", "????"},
      {"True + False", "????"},
      {"(True))", "????"},
      {"2", "????"},
      {"\"TargetWindows\"", "????"},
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
  } cases[] = {
      {1, "FTFT", false}, {255, "FTFT", false}, {256, "FTFT", false}, {257, "????", true}, {5000, "????", true}};
  for (const auto& c : cases) {
    const Decided d = Decide(Nested(c.depth, "TargetARM"));
    EXPECT_EQ(d.lanes, c.lanes) << c.depth << " deep";
    EXPECT_EQ(d.tooDeep, c.tooDeep) << c.depth << " deep";
  }
  // Brackets opened one after another, each closed, count one level each.
  std::string siblings;
  for (int k = 0; k < 300; ++k) siblings += k == 0 ? "(True)" : " And (True)";
  EXPECT_EQ(Decide(siblings).lanes, "TTTT");
  EXPECT_FALSE(Decide(siblings).tooDeep);
  // Not before each bracket costs no depth of its own.
  std::string nots;
  for (int k = 0; k < 256; ++k) nots += "Not (";
  nots += "TargetWindows" + std::string(256, ')');
  EXPECT_EQ(Decide(nots).lanes, "TTFF");
}

// Each system by its name where every one of its targets is meant, else the targets by name: all
// sixteen ways, then the undecided targets of a mixed answer.
TEST(Condition, NamesTheTargetsForPeople) {
  const struct {
    const char* lanes;
    Tri v;
    const char* names;
  } cases[] = {{"TTTT", Tri::True, "Windows and Linux"},
               {"TTFF", Tri::True, "Windows"},
               {"FFTT", Tri::True, "Linux"},
               {"TFFF", Tri::True, "Windows x86-64"},
               {"FTFF", Tri::True, "Windows arm64"},
               {"FFTF", Tri::True, "Linux x86-64"},
               {"FFFT", Tri::True, "Linux arm64"},
               {"TFTF", Tri::True, "Windows x86-64 and Linux x86-64"},
               {"FTFT", Tri::True, "Windows arm64 and Linux arm64"},
               {"TFFT", Tri::True, "Windows x86-64 and Linux arm64"},
               {"FTTF", Tri::True, "Windows arm64 and Linux x86-64"},
               {"TTTF", Tri::True, "Windows and Linux x86-64"},
               {"TTFT", Tri::True, "Windows and Linux arm64"},
               {"TFTT", Tri::True, "Windows x86-64 and Linux"},
               {"FTTT", Tri::True, "Windows arm64 and Linux"},
               {"FFFF", Tri::True, ""},
               {"?T??", Tri::Unknown, "Windows x86-64 and Linux"},
               {"?T??", Tri::False, ""},
               {"F?F?", Tri::False, "Windows x86-64 and Linux x86-64"},
               {"F?F?", Tri::Unknown, "Windows arm64 and Linux arm64"}};
  for (const auto& c : cases) {
    Targets t;
    for (size_t i = 0; i < kTargetCount; ++i)
      t.on[i] = c.lanes[i] == 'T' ? Tri::True : c.lanes[i] == 'F' ? Tri::False : Tri::Unknown;
    EXPECT_EQ(TargetNames(t, c.v), c.names) << c.lanes;
  }
}

// Not, And and Or of the four targets at once give each target's answer of the one-target
// operations, for every pair of the 81 ways.
TEST(Condition, CombinesEachTargetAsAlone) {
  const auto targets = [](size_t w) {
    Targets t;
    for (size_t i = 0; i < kTargetCount; ++i, w /= 3) t.on[i] = static_cast<Tri>(w % 3);
    return t;
  };
  for (size_t a = 0; a < 81; ++a) {
    const Targets x = targets(a);
    for (size_t i = 0; i < kTargetCount; ++i) ASSERT_EQ(Not(x).on[i], Not(x.on[i])) << Lanes(x);
    for (size_t b = 0; b < 81; ++b) {
      const Targets y = targets(b);
      for (size_t i = 0; i < kTargetCount; ++i) {
        ASSERT_EQ(And(x, y).on[i], And(x.on[i], y.on[i])) << Lanes(x) << " " << Lanes(y);
        ASSERT_EQ(Or(x, y).on[i], Or(x.on[i], y.on[i])) << Lanes(x) << " " << Lanes(y);
      }
    }
  }
}

}  // namespace
}  // namespace qvzhost::audit
