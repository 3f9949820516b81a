// The item scanner's block rules: what each #tag kind holds, and the nesting faults it reports
// with the file and line.
#include "host/audit/scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "host/audit/file_text.h"
#include "host/audit/xojo_source.h"

namespace qvzhost::audit {
namespace {

// Built once and shared by the scans. Its `file` is the path that the expected error messages
// start with.
const ProjectItem& Item() {
  static const ProjectItem item = [] {
    ProjectItem i;
    i.kind = "Class";
    i.name = "Checks";
    i.file = "Items/Checks.xojo_code";
    i.code = i.text = i.found = true;
    return i;
  }();
  return item;
}

// No version is given, so conditions on XojoVersion stay undecided; the project type is Desktop
// unless a test says otherwise.
ItemCode Scan(const std::string& text, ProjectType type = ProjectType::Desktop) {
  return ScanItemText(Item(), FileText::Own(text), ConditionContext{type, std::nullopt});
}

// The message of the InputError the scan throws, or "" when it reads the text.
std::string ErrorOf(const std::string& text) {
  // Catches InputError alone: any other exception escapes and fails the test instead of passing as
  // a message.
  try {
    Scan(text);
  } catch (const InputError& e) {
    return e.message;
  }
  return "";
}

// One letter per target, in the order Windows x86-64, Linux x86-64, Linux arm64: T true, F false,
// ? undecided.
std::string Lanes(const Targets& t) {
  std::string s;
  for (Tri v : t.on) s += v == Tri::True ? 'T' : v == Tri::False ? 'F' : '?';
  return s;
}

std::vector<uint32_t> LinesOf(std::span<const Statement> statements) {
  std::vector<uint32_t> lines;
  for (const Statement& s : statements) lines.push_back(s.line);
  return lines;
}

// A class holding one tag of `kind` (lines 3 to 7) with a method's text inside it.
std::string ClassWith(const std::string& kind) {
  // The text inside the tag is the same for every kind, so a difference in the result comes from
  // the kind alone. The tests below rely on the lines marked here, and an added line would shift
  // their expected values.
  return "#tag Class\n"              // 1
         "Protected Class Checks\n"  // 2
         "\t#tag " +
         kind +
         "\n"                     // 3
         "\t\tSub Run()\n"        // 4
         "\t\t  x = New Thing\n"  // 5
         "\t\tEnd Sub\n"          // 6
         "\t#tag End" +
         kind +
         "\n"                // 7
         "#tag EndClass\n";  // 8
}

// Methods, events, menu handlers, getters and setters: a first line, then body text.
TEST(ScannerBlocks, ReadsACodeTagAsAFirstLineAndABody) {
  // The last two rows repeat known kinds in another letter case, in the opening and the end tag
  // alike.
  const struct {
    const char* kind;
    Block::Kind block;
  } kinds[] = {
      {"Method", Block::Kind::Method}, {"Event", Block::Kind::Event},   {"MenuHandler", Block::Kind::MenuHandler},
      {"Getter", Block::Kind::Getter}, {"Setter", Block::Kind::Setter}, {"METHOD", Block::Kind::Method},
      {"event", Block::Kind::Event}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    const ItemCode code = Scan(ClassWith(k.kind));
    // ASSERT rather than EXPECT: the next line indexes the first block, which must exist.
    ASSERT_EQ(code.blocks.size(), 1u);
    const Block& b = code.blocks[0];
    EXPECT_EQ(b.kind, k.block);
    EXPECT_TRUE(b.Code());
    EXPECT_EQ(b.line, 3u);
    // The Sub line is the block's single statement; the body starts on the line after it.
    EXPECT_EQ(LinesOf(b.statements), std::vector<uint32_t>{4});
    EXPECT_EQ(b.bodyFirst, 5u);
    EXPECT_EQ(b.bodyLast, 6u);
    EXPECT_EQ(LinesOf(code.headerLines), std::vector<uint32_t>{2});
    EXPECT_TRUE(code.unknownTags.empty());
  }
}

// Properties, computed properties, external methods, delegates and hooks: every line declares.
TEST(ScannerBlocks, ReadsEveryLineOfADeclarationTag) {
  // External methods, delegates and hooks share the one kind Declaration, while the two property
  // kinds stay apart.
  const struct {
    const char* kind;
    Block::Kind block;
  } kinds[] = {{"Property", Block::Kind::Property},
               {"ComputedProperty", Block::Kind::ComputedProperty},
               {"ExternalMethod", Block::Kind::Declaration},
               {"DelegateDeclaration", Block::Kind::Declaration},
               {"Hook", Block::Kind::Declaration}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    const ItemCode code = Scan(ClassWith(k.kind));
    ASSERT_EQ(code.blocks.size(), 1u);
    const Block& b = code.blocks[0];
    EXPECT_EQ(b.kind, k.block);
    EXPECT_FALSE(b.Code());
    // The same three lines that a code tag splits into a first line and a body are here three
    // statements.
    EXPECT_EQ(LinesOf(b.statements), (std::vector<uint32_t>{4, 5, 6}));
    // Zero stands for no body, which is unambiguous because lines count from 1.
    EXPECT_EQ(b.bodyFirst, 0u);
  }
}

// Notes, constants, view properties, images, build steps and the like never hold code, even a
// code tag inside them.
TEST(ScannerBlocks, ReadsATextTagAsNoCode) {
  for (const char* kind : {"Note",
                           "Constant",
                           "Constants",
                           "Enum",
                           "EnumValues",
                           "Structure",
                           "ViewBehavior",
                           "ViewProperty",
                           "ImageSpecification",
                           "ImageRepresentation",
                           "MultiImage",
                           "BuildAutomation",
                           "BuildStepsList",
                           "FileType",
                           "FileTypeSet",
                           "ColorGroup",
                           "Color",
                           "WebStyle",
                           "WebStyleStateGroup",
                           "MenuItem",
                           "Using",
                           "ToolItem",
                           "Session",
                           "note"}) {
    SCOPED_TRACE(kind);
    const std::string k = kind;
    // Inside the text tag stand a complete Method pair and an unknown Gizmo tag. If the scanner
    // acted on them, the first would add a block and the second an entry in `unknownTags`. The
    // text must run on to the end tag of its own kind.
    const ItemCode code = Scan("#tag Class\nProtected Class Checks\n#tag " + k +
                               "\nSub Run()\n  x = New Thing\nEnd Sub\n#tag Method\nSub Hidden()\n  y = 1\nEnd "
                               "Sub\n#tag EndMethod\n#tag Gizmo\n#tag End" +
                               k + "\n#tag EndClass\n");
    EXPECT_TRUE(code.blocks.empty());
    EXPECT_EQ(LinesOf(code.headerLines), std::vector<uint32_t>{2});
    EXPECT_TRUE(code.unknownTags.empty()) << "an unknown tag inside text is not listed";
  }
}

// The item and its code part: its own lines are the item's header.
TEST(ScannerBlocks, ReadsAnItemTagsOwnLinesAsItsHeader) {
  for (const char* kind : {"Class", "Module", "Interface", "WindowCode", "ScreenCode", "ViewCode", "WebPageCode",
                           "ContainerControlCode", "class"}) {
    SCOPED_TRACE(kind);
    const std::string k = kind;
    // One line, "Implements Other", follows the nested method, to show that the header goes on
    // after a block closes.
    const ItemCode code = Scan("#tag " + k +
                               "\nProtected Class Checks\nInherits Thing\n#tag Method\nSub Run()\nEnd Sub\n#tag "
                               "EndMethod\nImplements Other\n#tag End" +
                               k + "\n");
    EXPECT_EQ(LinesOf(code.headerLines), (std::vector<uint32_t>{2, 3, 8}));
    ASSERT_EQ(code.blocks.size(), 1u);
    EXPECT_EQ(code.blocks[0].kind, Block::Kind::Method);
    EXPECT_TRUE(code.controls.empty());
  }
}

// Windows, containers, web pages, screens, menus and toolbars: "Begin TYPE NAME" places a control.
TEST(ScannerBlocks, ReadsALayoutTagsBeginLinesAsControls) {
  // The list holds both IOSLayout and iOSLayout, which differ in letter case alone.
  for (const char* kind : {"Window",
                           "DesktopWindow",
                           "ContainerControl",
                           "DesktopContainer",
                           "WebPage",
                           "WebContainer",
                           "WebContainerControl",
                           "WebDialog",
                           "WebSession",
                           "MobileScreen",
                           "MobileContainer",
                           "IOSView",
                           "IOSScreen",
                           "IOSLayout",
                           "iOSLayout",
                           "IOSContainerControl",
                           "IOSLaunchScreen",
                           "Menu",
                           "Toolbar",
                           "DesktopToolbar"}) {
    SCOPED_TRACE(kind);
    const std::string k = kind;
    // Three Begin lines, one nested in another's block, with a property line between. The last,
    // "Begin Button", has a type but no name.
    const ItemCode code = Scan("#tag " + k +
                               "\nBegin Window Main\n   Begin Loader Download1\n      Index = 0\n   End\n   Begin "
                               "Button\n   End\nEnd\n#tag End" +
                               k + "\n");
    // Two, not three: the Begin line without a name places no control.
    ASSERT_EQ(code.controls.size(), 2u);
    // `typeToken` is an index into the item's shared `tokens`, and the control's name is the token
    // right after it.
    EXPECT_EQ(code.tokens[code.controls[0].typeToken].text, "Window");
    EXPECT_EQ(code.tokens[code.controls[0].typeToken + 1].text, "Main");
    EXPECT_EQ(code.tokens[code.controls[1].typeToken].text, "Loader");
    EXPECT_EQ(code.tokens[code.controls[1].typeToken + 1].text, "Download1");
    // The layout's lines are neither header lines nor code blocks, so the controls are the only
    // trace of them here.
    EXPECT_TRUE(code.headerLines.empty());
    EXPECT_TRUE(code.blocks.empty());
  }
}

// "#tag Events NAME" holds the event handlers of the control NAME.
TEST(ScannerBlocks, GivesTheEventsOfAGroupTheirControl) {
  const ItemCode code = Scan(
      "#tag WindowCode\n#tag Event\nSub Opening()\nEnd Sub\n#tag EndEvent\n#tag EndWindowCode\n"
      "#tag Events Download1\n#tag Event\nSub didFinish()\nEnd Sub\n#tag EndEvent\n#tag EndEvents\n"
      "#tag Events Button1\n#tag Event\nSub Pressed()\nEnd Sub\n#tag EndEvent\n#tag EndEvents\n"
      "#tag WindowCode\n#tag Event\nSub Closing()\nEnd Sub\n#tag EndEvent\n#tag EndWindowCode\n"
      "#tag events Button2\n#tag Event\nSub Pressed()\nEnd Sub\n#tag EndEvent\n"
      "#tag Event\nSub Opening()\nEnd Sub\n#tag EndEvent\n#tag endevents\n"
      "#tag WindowCode\n#tag Event\nSub Closing()\nEnd Sub\n#tag EndEvent\n#tag EndWindowCode\n");
  ASSERT_EQ(code.blocks.size(), 7u);
  EXPECT_EQ(code.ControlOf(code.blocks[0]), "");
  EXPECT_EQ(code.ControlOf(code.blocks[1]), "Download1");
  EXPECT_EQ(code.ControlOf(code.blocks[2]), "Button1");
  EXPECT_EQ(code.ControlOf(code.blocks[3]), "");  // after the group's end
  EXPECT_EQ(code.ControlOf(code.blocks[4]), "Button2");
  EXPECT_EQ(code.ControlOf(code.blocks[5]), "Button2");
  EXPECT_EQ(code.ControlOf(code.blocks[6]), "");
  for (const Block& b : code.blocks) EXPECT_EQ(b.kind, Block::Kind::Event);
}

// A block names its control in the item's text: the name holds when the item is moved, as the
// audit moves each into its list, and the item it was moved from is gone.
TEST(ScannerBlocks, KeepsTheControlOfAnEventWhenTheItemMoves) {
  std::vector<ItemCode> items;
  for (int i = 0; i < 40; ++i) {
    ItemCode code = Scan("#tag Events Button" + std::to_string(i) +
                         "\n#tag Event\nSub Pressed()\nEnd Sub\n#tag EndEvent\n#tag EndEvents\n");
    items.push_back(std::move(code));  // moved again as the list grows
  }
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(items[i].blocks.size(), 1u);
    EXPECT_EQ(items[i].ControlOf(items[i].blocks[0]), "Button" + std::to_string(i));
  }
}

// Instance, ViewBehaviorProperty and CompatibilityFlags tags are one line, without an end.
TEST(ScannerBlocks, ReadsALineTagWithoutAnEnd) {
  // The three one-line tags stand just before a method. A scanner that waited for their end tags
  // would report a nesting fault or lose the method as text.
  const ItemCode code = Scan(
      "#tag Window\nBegin Window Main\nEnd\n#tag EndWindow\n#tag WindowCode\n#tag Instance, Platform = Any\n"
      "#tag ViewBehaviorProperty\n#tag CompatibilityFlags = TargetDesktop\n#tag Method\nSub Run()\nEnd Sub\n"
      "#tag EndMethod\n#tag EndWindowCode\n");
  ASSERT_EQ(code.blocks.size(), 1u);
  EXPECT_TRUE(code.unknownTags.empty());
}

// A kind the audit does not know is read as text and listed once, whatever its letter case; it
// needs no end.
TEST(ScannerBlocks, ReadsAnUnknownTagAsTextAndListsIt) {
  // Gizmo comes with an end tag first and without one the second time, and Widget has none at all,
  // yet EndClass must still close the class.
  const ItemCode code = Scan(
      "#tag Class\n"              // 1
      "Protected Class Checks\n"  // 2
      "#tag Gizmo\n"              // 3
      "x = New Thing\n"           // 4
      "#tag EndGizmo\n"           // 5
      "#tag GIZMO\n"              // 6
      "#tag Widget\n"             // 7
      "y = New Thing\n"           // 8
      "#tag EndClass\n");         // 9
  EXPECT_TRUE(code.blocks.empty());
  EXPECT_EQ(LinesOf(code.headerLines), std::vector<uint32_t>{2});
  EXPECT_EQ(code.unknownTags, (std::vector<std::string>{"Gizmo", "Widget"}));
}

// Body lines run from the first line after the method's first line that is not blank to the last;
// a "#" inside a line does not end them, a directive line is read on its own and the body goes on.
TEST(ScannerBlocks, KeepsTheBodyAroundDirectivesAndBlankLines) {
  const ItemCode code = Scan(
      "#tag Module\n"                       // 1
      "#tag Method\n"                       // 2
      "Sub Run()\n"                         // 3
      "\n"                                  // 4
      "  s = \"#tag EndMethod\" + \"#\"\n"  // 5
      "  #Pragma BackgroundTasks False\n"   // 6
      "  # not a directive\n"               // 7
      "  y = 2\n"                           // 8
      "End Sub\n"                           // 9
      "\n"                                  // 10
      "#tag EndMethod\n"                    // 11
      "#tag EndModule\n");                  // 12
  ASSERT_EQ(code.blocks.size(), 1u);
  EXPECT_EQ(code.blocks[0].bodyFirst, 5u);
  EXPECT_EQ(code.blocks[0].bodyLast, 9u);
}

// The same with each line end, blank lines of spaces and tabs around the body, and a "#" after
// the start of a line.
TEST(ScannerBlocks, KeepsTheBodyBetweenBlankLinesOfEveryLineEnd) {
  for (const std::string end : {"\n", "\r\n", "\r"}) {
    const std::vector<std::string> lines = {"#tag Module",      // 1
                                            "#tag Method",      // 2
                                            "Sub Run()",        // 3
                                            " \t",              // 4
                                            "  x = 1 // #If",   // 5
                                            "",                 // 6
                                            "  y = 2",          // 7
                                            "\t ",              // 8
                                            "End Sub",          // 9
                                            "  \t",             // 10
                                            "",                 // 11
                                            "#tag EndMethod",   // 12
                                            "#tag EndModule"};  // 13
    std::string text;
    for (const std::string& line : lines) text += line + end;
    const ItemCode code = Scan(text);
    ASSERT_EQ(code.blocks.size(), 1u) << testing::PrintToString(end);
    EXPECT_EQ(code.blocks[0].bodyFirst, 5u) << testing::PrintToString(end);
    EXPECT_EQ(code.blocks[0].bodyLast, 9u) << testing::PrintToString(end);
  }
}

std::string MethodBody(const std::string& body) {
  return "#tag Class\nProtected Class Checks\n#tag Method\nSub Run()\n" + body +
         "End Sub\n#tag EndMethod\n#tag "
         "EndClass\n";
}

// A directive after any number of body lines is found on its own line: the states start on the
// lines after the #If and the #EndIf.
TEST(ScannerBlocks, FindsADirectiveAfterAnyNumberOfBodyLines) {
  for (uint32_t k = 0; k < 14; ++k) {
    std::string body;
    for (uint32_t i = 0; i < k; ++i) body += i == 1 ? "  x = \"#\"\n" : "  x = 1\n";
    body += "\t  #If TargetWindows Then\n  y = 2\n  #EndIf\n";  // lines 5 + k to 7 + k
    const ItemCode code = Scan(MethodBody(body));
    ASSERT_EQ(code.blocks.size(), 1u);
    const Block& b = code.blocks[0];
    std::vector<uint32_t> lines;
    for (const Block::StateFrom& f : b.states) lines.push_back(f.line);
    EXPECT_NE(std::find(lines.begin(), lines.end(), 6 + k), lines.end()) << k << ": " << testing::PrintToString(lines);
    EXPECT_NE(std::find(lines.begin(), lines.end(), 8 + k), lines.end()) << k << ": " << testing::PrintToString(lines);
    EXPECT_EQ(b.bodyLast, 8 + k) << k;
  }
}

// The targets where a body line is compiled, from the last state that starts on it or before.
Targets TargetsAt(const ItemCode& code, const Block& b, uint32_t line) {
  uint32_t state = 0;
  for (const Block::StateFrom& f : b.states)
    if (f.line <= line) state = f.state;
  return code.states[state].targets;
}

// Conditions of an item decided in turn, more of them than the scan keeps decided, some of the
// same length, each again later: each decides its body as in an item of that method alone.
TEST(ScannerBlocks, DecidesEachConditionOfAnItemAsAlone) {
  const std::vector<std::string> conditions = {"TargetLinux",
                                               "TargetMacOS",
                                               "TargetWin32",
                                               "TargetX86",
                                               "TargetARM",
                                               "Target64Bit",
                                               "Not TargetLinux",
                                               "TargetLinux Or TargetWin32",
                                               "TargetX86  And TargetLinux",
                                               "TargetDesktop",
                                               "TargetX86 And TargetLinux",
                                               "TargetMacOS",
                                               "TargetLinux",
                                               "Not  TargetLinux"};
  const auto method = [](const std::string& condition) {
    return "#tag Method, Flags = &h0\nSub M()\n#If " + condition + " Then\nx = 1\n#EndIf\nEnd Sub\n#tag EndMethod\n";
  };
  std::string all = "#tag Module\nProtected Module M\n";
  for (int round = 0; round < 2; ++round)
    for (const std::string& c : conditions) all += method(c);
  all += "#tag EndModule\n";
  const ItemCode code = Scan(all);
  ASSERT_EQ(code.blocks.size(), 2 * conditions.size());
  for (size_t i = 0; i < code.blocks.size(); ++i) {
    const std::string& c = conditions[i % conditions.size()];
    const ItemCode alone = Scan("#tag Module\nProtected Module M\n" + method(c) + "#tag EndModule\n");
    ASSERT_EQ(alone.blocks.size(), 1u);
    const uint32_t line = 2 + 7 * static_cast<uint32_t>(i) + 4;  // x = 1
    EXPECT_EQ(TargetsAt(code, code.blocks[i], line), TargetsAt(alone, alone.blocks[0], 6)) << i << ": " << c;
  }
}

// What a scan gives of an item in short: its error, or each block's body and states.
std::string Summary(const std::string& text) {
  try {
    const ItemCode code = Scan(text);
    std::string s;
    for (const Block& b : code.blocks) {
      s += std::to_string(b.bodyFirst);
      s += '-';
      s += std::to_string(b.bodyLast);
      s += ':';
      for (const Block::StateFrom& f : b.states) {
        s += ' ';
        s += std::to_string(f.line);
        s += '=';
        s += Lanes(code.states[f.state].targets);
      }
      s += '\n';
    }
    return s;
  } catch (const InputError& e) {
    return e.message;
  }
}

// An #Else or #EndIf line of any spelling is read as the same line with a comment after it:
// those alone on their line are taken without the tokenizer.
TEST(ScannerBlocks, ReadsAnElseOrEndIfAloneAsWithAComment) {
  for (const std::string middle :
       {"#Else", "  #else  ", "#ELSE\t", "#ElseX", "#Else_", "#Else If TargetLinux Then", "#Els", "#E", "#", "#EndIf"})
    for (const std::string last :
         {"#EndIf", "\t#endif \t", "#ENDIF", "#EndIfX", "#EndIf_", "#EndIf1", "#End If", "#EndI", "#End", "#Else"}) {
      const auto text = [&](const std::string& comment) {
        std::string body = "  #If TargetWin32 Then\n  a = 1\n";
        body.append(middle).append(comment).append("\n  b = 2\n").append(last).append(comment).append("\n  c = 3\n");
        return MethodBody(body);
      };
      EXPECT_EQ(Summary(text("")), Summary(text(" // said")))
          << testing::PrintToString(middle) << " " << testing::PrintToString(last);
    }
  EXPECT_EQ(Summary(MethodBody("  #If TargetWin32 Then\n  a = 1\n  #Else\n  b = 2\n  #EndIf\n")),
            "6-10: 6=TTFF 6=TTFF 8=FFTT 10=TTTT\n");
}

// A scan in full: its error, or each block's body and states with their undecided conditions,
// and the item's own lines with theirs.
std::string Detail(const std::string& text) {
  try {
    const ItemCode code = Scan(text);
    const auto state = [&](uint32_t s) {
      std::string d = Lanes(code.states[s].targets);
      for (const std::string& c : code.Undecided(s)) d += "[" + c + "]";
      return d;
    };
    std::string s;
    for (const Block& b : code.blocks) {
      s += std::to_string(b.bodyFirst) + '-' + std::to_string(b.bodyLast) + ':';
      for (const Block::StateFrom& f : b.states) s += ' ' + std::to_string(f.line) + '=' + state(f.state);
      for (const Statement& st : b.statements) s += " s" + std::to_string(st.line) + '=' + state(st.state);
      s += '\n';
    }
    for (const Statement& st : code.headerLines) s += "h" + std::to_string(st.line) + '=' + state(st.state) + '\n';
    return s;
  } catch (const InputError& e) {
    return e.message;
  }
}

// An "#If CONDITION Then" line read before in the item is taken with the targets found then: the
// same as each such line made different by a comment of its own, in every frame it opens in.
TEST(ScannerBlocks, ReadsAnIfLineRepeatedAsAnother) {
  const std::vector<std::string> lines = {"#If DebugBuild Then",
                                          "  #If DebugBuild Then",
                                          "#If DebugBuild  Then",
                                          "#if debugbuild then",
                                          "#If TargetMacOS Then",
                                          "#If TargetWin32 Then",
                                          "#If Not TargetWin32 Then",
                                          "#If DebugBuild Then Return",
                                          "#If DebugBuild _",
                                          "#If DebugBuild Or _",
                                          "#If DebugBuild",
                                          "#If Then",
                                          "#If TargetLinux Or DebugBuild Then",
                                          "#IfX DebugBuild Then",
                                          "#If (DebugBuild) Then",
                                          "#If App.Flag Then",
                                          "#If TargetMacOS Or DebugBuild Then"};
  // Each line opens a block closed at once, or one of three nested blocks, in a method, outside
  // any, in a frame false everywhere and in one undecided.
  std::string body, item;
  for (int round = 0; round < 2; ++round)
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string& l = lines[i];
      const std::string after = l.ends_with("Or _") ? "\n  TargetLinux Then\n" : l.ends_with("_") ? "\n  Then\n" : "\n";
      const std::string close = l.ends_with("Return") || l.starts_with("#IfX") ? "" : "#EndIf\n";
      body += "#If TargetMacOS Then\n" + l + after + "a = 1\n" + close + "#EndIf\n";
      body += "#If DebugBuild Then\n" + l + after + "b = 1\n" + l + after + "c = 1\n" + close + close;
      body += "#Else\n" + l + after + "d = 1\n" + close + "#EndIf\n";
      item += l + after + "Inherits C" + std::to_string(i) + "\n" + close;
    }
  const auto text = [&](bool comments) {
    std::string t = "#tag Class\nProtected Class Checks\n" + item + "#tag Method\nSub Run()\n" + body +
                    "End Sub\n#tag EndMethod\n#tag EndClass\n";
    if (!comments) return t;
    std::string out;
    size_t n = 0;
    for (size_t at = 0; at < t.size();) {
      const size_t end = t.find('\n', at);
      const std::string_view line(t.data() + at, end - at);
      out += line;
      if (line.find("#If") != std::string_view::npos && !line.ends_with("_")) out += " // " + std::to_string(n++);
      out += '\n';
      at = end + 1;
    }
    return out;
  };
  const std::string plain = Detail(text(false));
  EXPECT_EQ(plain, Detail(text(true)));
  EXPECT_NE(plain.find("[DebugBuild]"), std::string::npos) << plain;
  EXPECT_NE(plain.find("[TargetLinux Or DebugBuild]"), std::string::npos);
  EXPECT_NE(plain.find("[DebugBuild Or TargetLinux]"), std::string::npos);
  // The last line of an #If of two lines is no "#If CONDITION Then" line of its own.
  const auto twoLines = [](const std::string& comment) {
    return MethodBody("#If _\n#If TargetWin32 Then\na = 1\n#EndIf\n#If TargetWin32 Then" + comment +
                      "\nb = 1\n#EndIf\n");
  };
  EXPECT_EQ(Detail(twoLines("")), Detail(twoLines(" // 1")));
  // Past the depth limit with one line repeated, and with the same line in turn with another.
  for (const std::string l : {"#If DebugBuild Then", "#If TargetWin32 Then"}) {
    std::string deep, alternating;
    for (size_t k = 0; k < 513; ++k) {
      deep += l + "\n";
      alternating += (k % 2 == 0 ? l : "#If TargetLinux Then") + "\n";
    }
    EXPECT_EQ(ErrorOf(MethodBody(deep)), "Items/Checks.xojo_code line 517: #If blocks nest deeper than 512");
    EXPECT_EQ(ErrorOf(MethodBody(alternating)), "Items/Checks.xojo_code line 517: #If blocks nest deeper than 512");
  }
}

// Where each body line is compiled: #If, #ElseIf, #Else and #EndIf, one-line #If and a method's
// CompatibilityFlags.
TEST(ScannerBlocks, GivesEachBodyLineItsCompileState) {
  const ItemCode code = Scan(
      "#tag Module\n"                                                   // 1
      "#tag Method, Flags = &h0, CompatibilityFlags = Not TargetARM\n"  // 2
      "Sub Run()\n"                                                     // 3
      "  a = 1\n"                                                       // 4
      "  #If TargetWindows Then\n"                                      // 5
      "    b = 1\n"                                                     // 6
      "  #ElseIf DebugBuild\n"                                          // 7
      "    c = 1\n"                                                     // 8
      "  #Else\n"                                                       // 9
      "    d = 1\n"                                                     // 10
      "  #EndIf\n"                                                      // 11
      "  e = 1\n"                                                       // 12
      "End Sub\n"                                                       // 13
      "#tag EndMethod\n"                                                // 14
      "#tag EndModule\n");                                              // 15
  ASSERT_EQ(code.blocks.size(), 1u);
  const Block& b = code.blocks[0];
  const auto at = [&](uint32_t line) {
    uint32_t state = 0;
    for (const Block::StateFrom& f : b.states)
      if (f.line <= line) state = f.state;
    return Lanes(code.states[state].targets);
  };
  const struct {
    uint32_t line;
    const char* lanes;
  } lines[] = {{4, "TFTF"}, {6, "TFFF"}, {8, "FF?F"}, {10, "FF?F"}, {12, "TFTF"}};
  for (const auto& l : lines) EXPECT_EQ(at(l.line), l.lanes) << "line " << l.line;
  EXPECT_EQ(code.Undecided(b.states.back().state), std::vector<std::string>{});
}

// A statement outside a method keeps only the tokens it is read for, however long its line: the
// first two of the item's own lines, the first three of a layout's, none of a declaration's
// (text), all of an #If; continuation lines are followed all the same.
TEST(ScannerBlocks, KeepsOnlyTheTokensAStatementIsReadFor) {
  const std::string many = std::string(2000, '(') + " a.b a.b a.b";
  const ItemCode code = Scan(
      "#tag Window\n"  // 1
      "Begin Window Main " +
      many +
      "\n"  // 2
      "   Title = " +
      many +
      "\n"                 // 3
      "End\n"              // 4
      "#tag EndWindow\n"   // 5
      "#tag WindowCode\n"  // 6
      "Inherits _\n"       // 7
      "  Thing " +
      many +
      "\n"  // 8
      "Implements " +
      many +
      "\n"                            // 9
      "#tag Property, Flags = &h0\n"  // 10
      "a_b As Integer = " +
      many +
      " _\n"                                        // 11
      "  + 1\n"                                     // 12
      "#tag EndProperty\n"                          // 13
      "#If Not (TargetMacOS Or DebugBuild) Then\n"  // 14
      "#Pragma " +
      many +
      "\n"                      // 15
      "#EndIf\n"                // 16
      "#tag EndWindowCode\n");  // 17
  ASSERT_EQ(code.controls.size(), 1u);
  EXPECT_EQ(code.tokens[code.controls[0].typeToken].text, "Window");
  EXPECT_EQ(LinesOf(code.headerLines), (std::vector<uint32_t>{7, 9}));
  ASSERT_EQ(code.headerLines[0].count, 2u);
  EXPECT_EQ(code.tokens[code.headerLines[0].first].text, "Inherits");
  EXPECT_EQ(code.tokens[code.headerLines[0].first + 1].text, "Thing");
  EXPECT_EQ(code.headerLines[0].lines, 2u);
  EXPECT_EQ(code.headerLines[1].count, 2u);
  EXPECT_EQ(code.tokens.size(), 3u + 2 + 2) << "Begin Window Main, Inherits Thing, Implements (";
  ASSERT_EQ(code.blocks.size(), 1u);
  ASSERT_EQ(code.blocks[0].statements.size(), 1u);
  EXPECT_TRUE(code.blocks[0].statements[0].Text());
  EXPECT_EQ(code.blocks[0].statements[0].line, 11u);
  EXPECT_EQ(code.blocks[0].statements[0].lines, 2u);
  ASSERT_EQ(code.states.size(), 3u) << "everywhere, inside the #If, after it";
  EXPECT_EQ(code.Undecided(1), std::vector<std::string>{"Not (TargetMacOS Or DebugBuild)"});
}

// Faults of nesting are input errors naming the file and the line.
TEST(ScannerBlocks, ReportsNestingFaultsWithFileAndLine) {
  // The expected texts add the line to this prefix. For something left open that is the line where
  // it was opened, and where a later tag shows the fault, the message also names that tag's line.
  const std::string where = "Items/Checks.xojo_code line ";
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"#tag Class\nProtected Class Checks\n#tag EndMethod\n#tag EndClass\n",
       where + "3: #tag EndMethod without #tag Method"},
      {"#tag Class\nProtected Class Checks\n#tag Method\nSub Run()\nEnd Sub\n",
       where + "1: #tag Class is never closed"},
      {"#tag Class\n#tag Method\nSub Run()\nEnd Sub\n#tag EndClass\n",
       where + "2: #tag Method is never closed (#tag EndClass follows at line 5)"},
      {"#tag Class\n#tag Method\nSub Run()\n#tag Note\nEnd Sub\n#tag EndMethod\n#tag EndClass\n",
       where + "4: #tag Note is never closed (#tag EndMethod follows at line 6)"},
      {MethodBody("  x = 1\n  #If TargetWindows Then\n  y = 2\n"),
       where + "6: #If without #EndIf before the #tag EndMethod of line 9"},
      {"#tag Class\n#tag Method\nSub Run()\nEnd Sub\n#tag EndMethod\n#If TargetWindows Then\n#tag EndClass\n",
       where + "6: #If without #EndIf"},
      {MethodBody("  #EndIf\n"), where + "5: #EndIf without #If"},
      {MethodBody("  #Else\n"), where + "5: #Else without #If"},
      {MethodBody("  #ElseIf TargetLinux Then\n"), where + "5: #ElseIf without #If"},
      {"#tag Class\n#tag\n#tag EndClass\n", where + "2: #tag without a name"},
      {"#tag Class\n#tag ,\n#tag EndClass\n", where + "2: #tag without a name"},
      {MethodBody("  #If " + std::string(257, '(') + "True" + std::string(257, ')') + " Then\n  #EndIf\n"),
       where + "5: the condition nests brackets deeper than 256"},
  };
  // Compares the whole message, so a change of wording in the scanner must be made here too.
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.text), c.message) << c.text;
  // What balances reads.
  EXPECT_EQ(ErrorOf(MethodBody("  #If TargetWindows Then\n  #ElseIf TargetLinux\n  #Else\n  #EndIf\n")), "");
  EXPECT_EQ(ErrorOf("#tag Class\n#tag Method\nSub Run()\nEnd Sub\n#tag EndMethod\n#tag EndClass\n"), "");
}

TEST(ScannerBlocks, LimitsTheDepthOfIfBlocks) {
  // Opens every #If before closing the first, so `depth` blocks are open at once; pairs closed one
  // after another would nest just one deep.
  const auto nested = [](size_t depth) {
    std::string body;
    for (size_t k = 0; k < depth; ++k) body += "#If True\n";
    for (size_t k = 0; k < depth; ++k) body += "#EndIf\n";
    return MethodBody(body);
  };
  // 512 is the deepest nesting accepted, and the next check goes one past it.
  EXPECT_EQ(ErrorOf(nested(512)), "");
  EXPECT_EQ(ErrorOf(nested(513)), "Items/Checks.xojo_code line 517: #If blocks nest deeper than 512");
}

// UTF-8 of one to four bytes is read; a byte that is not UTF-8, an encoded surrogate, an overlong
// form or a value past U+10FFFF is refused with its line.
TEST(ScannerBlocks, AcceptsOnlyUtf8) {
  // The part of the message after the line, shared by the refused rows and the cut-off file at the
  // end.
  const std::string refused =
      " is not UTF-8 (an older project may be in MacRoman): open the project in a current Xojo and save it again, or "
      "convert the file to UTF-8";
  // The rows sit on both sides of the limits. F4 8F BF BF is U+10FFFF, the last code point, and F4
  // 90 80 80 would be the next. C0 AF, E0 80 AF and F0 80 80 AF spell "/" (U+002F) in two, three
  // and four bytes, where one is the shortest form. 80 is a continuation byte with no lead byte,
  // and in E2 82 the line break comes where a third byte is due.
  const struct {
    std::string comment;
    bool accepted;
  } cases[] = {
      {"plain", true},
      {"caf\xC3\xA9", true},
      {"\xE2\x82\xAC", true},
      {"\xF0\x9F\x98\x80 emoji", true},
      {"\xF4\x8F\xBF\xBF", true},
      {"\xED\x9F\xBF", true},   // U+D7FF, just below the surrogates
      {"\xED\xA0\x80", false},  // U+D800 encoded
      {"\xED\xBF\xBF", false},  // U+DFFF encoded
      {"\xC0\xAF", false},
      {"\xE0\x80\xAF", false},
      {"\xF0\x80\x80\xAF", false},
      {"\xF4\x90\x80\x80", false},
      {"\xF5\x80\x80\x80", false},
      {"\x80", false},
      {"\xE2\x82", false},
      {"caf\xE9", false},
  };
  for (const auto& c : cases) {
    const std::string text = "#tag Class\nProtected Class Checks\n// " + c.comment + "\n#tag EndClass\n";
    EXPECT_EQ(ErrorOf(text), c.accepted ? "" : "Items/Checks.xojo_code line 3" + refused) << c.comment;
  }
  // A sequence cut short by the end of the file.
  EXPECT_EQ(ErrorOf("#tag Class\n#tag EndClass\n\xF0\x9F\x98"), "Items/Checks.xojo_code line 3" + refused);
}

// A tag's name taken as the bytes of the last one opened or of the innermost open tag reads as
// the name looked up in any letter case: random items of tag lines, each scanned as written (the
// names repeated in one spelling) and with each letter's case drawn at random.
TEST(ScannerBlocks, ReadsATagNameRepeatedAsInAnyCase) {
  const std::vector<std::string> lines = {
      "#tag Method, Flags = &h0",
      "#tag EndMethod",
      "#tag Event",
      "#tag EndEvent",
      "#tag Note",
      "#tag EndNote",
      "#tag Gizmo",
      "#tag EndGizmo",
      "#tag Events Button1",
      "#tag EndEvents",
      "#tag Property",
      "#tag EndProperty",
      "#tag MethodX",
      "#tag EndMethodX",
      "#tag End",
      "#tag Endless",
      "#tag ,Method",
      "#tag\tEndMethod ",
      "#tag EndMethod_",
      "#tag Method2",
      "Sub Run()",
      "  x = New Thing",
      "End Sub",
      "#tag ViewBehavior",
      "#tag EndViewBehavior",
      "#tag CompatibilityFlags = TargetDesktop",
      "#tag EndClass",
      "#tag Events Button1\n#tag EndEvents",
      "#tag Events Button2\n#tag Event\nSub Pressed()\nEnd Sub\n#tag EndEvent\n#tag EndEvents"};
  const auto read = [](const std::string& text) {
    std::string s = Summary(text);
    try {
      const ItemCode code = Scan(text);
      for (const Block& b : code.blocks)
        s += std::to_string(static_cast<int>(b.kind)) + "@" + std::to_string(b.line) + std::string(code.ControlOf(b)) +
             " ";
      for (const std::string& t : code.unknownTags) s += t + " ";
    } catch (const InputError&) {
    }
    for (char& c : s) c = AsciiLower(c);
    return s;
  };
  std::mt19937 random(20270103);
  for (int round = 0; round < 4000; ++round) {
    std::string text = "#tag Class\nProtected Class Checks\n";
    const int count = static_cast<int>(random() % 16);
    for (int k = 0; k < count; ++k) text += lines[random() % lines.size()] + "\n";
    text += "#tag EndClass\n";
    std::string mixed = text;
    for (char& c : mixed)
      if (IsAsciiLetter(c) && random() % 2 == 0) c = static_cast<char>(c ^ 0x20);
    ASSERT_EQ(read(text), read(mixed)) << text;
  }
}

}  // namespace
}  // namespace qvzhost::audit
