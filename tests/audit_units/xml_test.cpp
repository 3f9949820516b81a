// Items saved as XML: the reader's refusals of malformed files, the decoding of text with where
// each byte came from, and uses moved back to the XML file's own lines and columns.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/audit/file_text.h"
#include "host/audit/xml_document.h"
#include "host/audit/xml_item.h"
#include "host/audit/xojo_source.h"

namespace qvzhost::audit {
namespace {

// These tests hand whole XML strings to the parser and the item scanner and compare what comes
// back, or the InputError message, with fixed expectations. The parser tests check which text is
// refused, at which line, and how decoded bytes lead back to their source. The item tests wrap
// members in a fixed five-line prologue, scan them into blocks and compile states, then map a use
// back to the XML position. Expected line numbers depend on that prologue and on each literal's
// newlines, so a line added to either shifts them. A last test scans a plain text item.
std::string ParseError(const std::string& text) {
  try {
    XmlDocument::Parse(text, "x.xml", kMaxXmlDepth);
  } catch (const InputError& e) {
    return e.message;
  }
  return "";
}

std::string Nested(size_t depth) {
  std::string s;
  for (size_t i = 0; i < depth; ++i) s += "<a>";
  s += "\n";
  for (size_t i = 0; i < depth; ++i) s += "</a>";
  return s;
}

TEST(XmlDocument, RefusesWhatIsNotWellFormedWithTheLine) {
  struct Case {
    std::string text, message;  // "" for a document that is read
  };
  const std::vector<Case> cases = {
      {"<a>\n<b>x</b>\n</a>", ""},
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<!-- c -->\r\n<a x='1' y=\"&lt;\"/>\r\n", ""},
      {"<a><![CDATA[<&>]]></a>", ""},
      {Nested(kMaxXmlDepth), ""},
      {Nested(kMaxXmlDepth + 1), "x.xml line 1: elements nest deeper than 256"},
      {"<a>\n<b>\n</a>", "x.xml line 3: </a> where </b> was expected"},
      {"<a>\n<b>", "x.xml line 2: <b> is never closed"},
      {"<a>\n</b>", "x.xml line 2: </b> where </a> was expected"},
      {"<a></a>\n</a>", "x.xml line 2: </a> without <a>"},
      {"<a>\n&nbsp;</a>", "x.xml line 2: an '&' that starts no reference XML knows"},
      {"<a>&amp</a>", "an '&' that starts no reference"},
      {"<a>&#0;</a>", "an '&' that starts no reference"},
      {"<a>&#xD800;</a>", "an '&' that starts no reference"},
      {"<a>&#1114112;</a>", "an '&' that starts no reference"},
      {"<a>&#x110000;</a>", "an '&' that starts no reference"},
      {"<a>&#99999999999999999999;</a>", "an '&' that starts no reference"},
      {"<!DOCTYPE a [<!ENTITY e \"x\">]>\n<a>&e;</a>",
       "x.xml line 1: a DOCTYPE or other declaration, which is not read"},
      {"<a>\n<b x=\"<\"/></a>", "x.xml line 2: '<' inside an attribute's value"},
      {"<a x=1/>", "a quoted value was expected"},
      {"<a x=\"1\"y=\"2\"/>", "a blank was expected between attributes"},
      {"<a>\n\x01</a>", "x.xml line 2: a control byte 0x01, which XML never holds"},
      {std::string("<a>\n\n", 5) + std::string(1, '\0') + "</a>", "x.xml line 3: a control byte 0x00"},
      {"x<a/>", "text outside the document's element"},
      {"<a/><b/>", "a second element outside the document's element"},
      {"", "no element"},
      {"<a><!-- open</a>", "a comment is never closed"},
      {"<a><![CDATA[ open</a>", "a CDATA section is never closed"},
      {"<a\n", "<a is never closed"},
      {"<a>\r\r<b></a>", "x.xml line 3: </a> where </b> was expected"},
  };
  for (const Case& c : cases) {
    const std::string got = ParseError(c.text);
    // An empty message needs its own branch: find("") succeeds in any string, so a refusal would
    // pass unnoticed.
    if (c.message.empty()) {
      EXPECT_EQ(got, "") << c.text;
    } else {
      // Matching part of the message lets a row leave out the file and line where they are not the
      // point.
      EXPECT_NE(got.find(c.message), std::string::npos) << c.text << "\n  gave: " << got;
      EXPECT_NE(got.find("(not well-formed XML)"), std::string::npos) << got;
    }
  }
}

TEST(XmlDocument, DecodesTextAndKeepsWhereEachPartCameFrom) {
  // The decoded bytes are a at 0, < at 1, b at 2, the same three-byte character at 3 to 5 and at 6
  // to 8 (hex 4E2D is decimal 20013), <&> from the CDATA section at 9 to 11, & at 12 and z at 13.
  const std::string text = "<r><s>a&lt;b&#x4E2D;&#20013;<![CDATA[<&>]]>&amp;z</s><t k=\"&quot;q&#65;\"/></r>";
  const XmlDocument doc = XmlDocument::Parse(text, "x.xml", 8);
  const uint32_t s = doc.Child(doc.Roots()[0], "s");
  ASSERT_NE(s, XmlElement::kNone);
  const XmlText t = doc.Content(s);
  EXPECT_EQ(t.text, "a<b\xE4\xB8\xAD\xE4\xB8\xAD<&>&z");
  // Each decoded byte's source: a part starts at each reference and after it.
  auto source = [&](uint32_t byte) {
    // The last part that starts at or before the byte wins, so the parts must be in ascending
    // order and the first must start at 0. The distance into the part is then added to its source
    // offset.
    const XmlText::Part* at = &t.parts[0];
    for (const XmlText::Part& p : t.parts)
      if (p.from <= byte) at = &p;
    return at->source + (byte - at->from);
  };
  EXPECT_EQ(text[source(0)], 'a');
  // A decoded reference is looked up by its first byte, which leads to its '&'. For a later byte
  // of the same character the sum would point inside the reference.
  EXPECT_EQ(text.substr(source(1), 4), "&lt;");
  EXPECT_EQ(text[source(2)], 'b');
  EXPECT_EQ(text.substr(source(3), 8), "&#x4E2D;");
  EXPECT_EQ(text.substr(source(6), 8), "&#20013;");
  EXPECT_EQ(text[source(9)], '<');  // inside the CDATA section
  EXPECT_EQ(text.substr(source(12), 5), "&amp;");
  EXPECT_EQ(text[source(13)], 'z');
  std::string value;
  ASSERT_TRUE(doc.Attribute(doc.Child(doc.Roots()[0], "t"), "k", value));
  EXPECT_EQ(value, "\"qA");
  // A missing attribute is told by the return value, so a caller must test that before it uses the
  // string.
  EXPECT_FALSE(doc.Attribute(doc.Child(doc.Roots()[0], "t"), "missing", value));
}

// The file name set here is the prefix the fault tests expect in messages. The text item test
// reuses the item with another file name.
ProjectItem XmlItem() {
  ProjectItem i;
  i.kind = "Module";
  i.name = "Checks";
  i.file = "Items/Checks.xojo_xml_code";
  i.code = i.text = i.found = true;
  return i;
}

std::string ItemWith(const std::string& members) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"  // 1
         "<RBProject version=\"2024r1\">\n"              // 2
         "<block type=\"Module\" ID=\"1\">\n"            // 3
         " <ObjName>Checks</ObjName>\n"                  // 4
         " <IsClass>1</IsClass>\n" +                     // 5
         members +                                       // 6...
         "</block>\n</RBProject>\n";
}

// Gives one letter per target in the order of t.on, with '?' for a condition that is neither True
// nor False, so a whole set compares as one short string.
std::string Lanes(const Targets& t) {
  std::string s;
  for (Tri v : t.on) s += v == Tri::True ? 'T' : v == Tri::False ? 'F' : '?';
  return s;
}

TEST(XmlItem, MembersAreReadAsTheTextItemTheyStandFor) {
  const ProjectItem item = XmlItem();
  const std::string xml = ItemWith(
      " <Method>\n"                                                                      // 6
      "  <Compatibility>(TargetIOS and (Target64Bit))</Compatibility>\n"                 // 7
      "  <ItemSource>\n"                                                                 // 8
      "   <SourceLine>Sub Phones()</SourceLine>\n"                                       // 9
      "   <SourceLine>x = 1</SourceLine>\n"                                              // 10
      "   <SourceLine>End Sub</SourceLine>\n"                                            // 11
      "  </ItemSource>\n"                                                                // 12
      " </Method>\n"                                                                     // 13
      " <Note><ItemSource><SourceLine>Sub NotCode()</SourceLine></ItemSource></Note>\n"  // 14
      " <HookInstance>\n"                                                                // 15
      "  <ItemSource>\n"                                                                 // 16
      "   <SourceLine>Sub Opening()</SourceLine>\n"                                      // 17
      "   <SourceLine>#If TargetWindows Then</SourceLine>\n"                             // 18
      "   <SourceLine>y = 2</SourceLine>\n"                                              // 19
      "   <SourceLine>#EndIf</SourceLine>\n"                                             // 20
      "   <SourceLine>End Sub</SourceLine>\n"                                            // 21
      "  </ItemSource>\n"                                                                // 22
      " </HookInstance>\n");                                                             // 23
  const ItemCode code = ScanXmlItem(item, FileText::Own(xml), ConditionContext{ProjectType::Desktop, std::nullopt});
  // Stops the test on a wrong count, since both blocks are indexed below.
  ASSERT_EQ(code.blocks.size(), 2u);  // the note holds no code
  EXPECT_EQ(code.blocks[0].kind, Block::Kind::Method);
  EXPECT_EQ(code.blocks[1].kind, Block::Kind::Event);
  // <Compatibility> as CompatibilityFlags: compiled for none of the targets.
  ASSERT_FALSE(code.blocks[0].statements.empty());
  // A statement holds an index into code.states, not the state itself. The condition demands
  // TargetIOS, which holds in none of the four lanes.
  EXPECT_EQ(Lanes(code.states[code.blocks[0].statements[0].state].targets), "FFFF");
  // #If as in text items: the event's body line is compiled for Windows (x86-64 and arm64) only.
  const Block& event = code.blocks[1];
  // The #If line comes before it in the source, yet the first body line is the statement inside.
  EXPECT_EQ(code.Line(event.bodyFirst), "y = 2");
  // Each entry gives the state that holds from its line on. The loop does not break, so the last
  // entry at or before the body line wins, which relies on ascending lines.
  uint32_t state = 0;
  for (const Block::StateFrom& from : event.states)
    if (from.line <= event.bodyFirst) state = from.state;
  EXPECT_EQ(Lanes(code.states[state].targets), "TTFF");
  EXPECT_NE(code.xml, nullptr);
}

TEST(XmlItem, UsesAreMovedToTheXmlFilesLineAndColumn) {
  const ProjectItem item = XmlItem();
  // Line 9: entities, a character of three bytes and one of four before the name.
  const std::string xml = ItemWith(
      " <Method>\n"                                                                             // 6
      "  <ItemSource>\n"                                                                        // 7
      "   <SourceLine>Sub Run()</SourceLine>\n"                                                 // 8
      "\t<SourceLine>s = &quot;&#x4E2D;\xF0\x9F\x8C\x90&amp;&quot; : Target.go</SourceLine>\n"  // 9
      "   <SourceLine>End Sub</SourceLine>\n"                                                   // 10
      "  </ItemSource>\n"                                                                       // 11
      " </Method>\n");                                                                          // 12
  // Not const, because mapping changes the item: afterwards Line(9) gives the XML file's text. The
  // made line must therefore be found and measured before MapXmlUses runs.
  ItemCode code = ScanXmlItem(item, FileText::Own(xml), ConditionContext{ProjectType::Desktop, std::nullopt});
  // The made line of "s = ..." and the column of "Target" in it, counted in characters.
  uint32_t made = 0;
  // Lines count from 1 up to and including LineCount(), which leaves 0 free to mean that no line
  // was found.
  for (uint32_t n = 1; n <= code.LineCount(); ++n)
    if (code.Line(n).substr(0, 4) == "s = ") made = n;
  ASSERT_NE(made, 0u);
  const std::string_view line = code.Line(made);
  // Columns count characters from 1. Twelve characters precede the name, so it starts at 13;
  // counted in bytes it would be 18, as two of them take three and four bytes.
  const uint32_t column = Utf8Characters(line.substr(0, line.find("Target"))) + 1;
  EXPECT_EQ(column, 13u);  // s = "中🌐&" : Target
  std::vector<Use> uses(1);
  uses[0].item = &code;
  uses[0].line = made;
  uses[0].column = column;
  // The end column is one past the last letter: "Target" fills 13 to 18, so the end is 19.
  uses[0].endColumn = column + 6;
  MapXmlUses(code, uses);
  const std::string xmlLine = "\t<SourceLine>s = &quot;&#x4E2D;\xF0\x9F\x8C\x90&amp;&quot; : Target.go</SourceLine>";
  EXPECT_EQ(uses[0].line, 9u);
  // In the XML the tab, the tag and the written-out references count too: 46 characters stand
  // before the name, so column 13 becomes 47.
  EXPECT_EQ(uses[0].column, Utf8Characters(xmlLine.substr(0, xmlLine.find("Target"))) + 1);
  // The name holds no reference, so its width stays six after the move.
  EXPECT_EQ(uses[0].endColumn, uses[0].column + 6);
  // The item now shows the XML file's own lines.
  EXPECT_EQ(code.Line(9), xmlLine);
}

TEST(XmlItem, FaultsNameTheXmlFilesLine) {
  const ProjectItem item = XmlItem();
  // Gives the refusal's message, or an empty string when the scan succeeds; the scanned item
  // itself is dropped.
  auto error = [&](const std::string& xml) {
    try {
      ScanXmlItem(item, FileText::Own(xml), ConditionContext{ProjectType::Desktop, std::nullopt});
    } catch (const InputError& e) {
      return e.message;
    }
    return std::string();
  };
  const std::string unclosedIf = ItemWith(
      " <Method>\n"                                         // 6
      "  <ItemSource>\n"                                    // 7
      "   <SourceLine>Sub Run()</SourceLine>\n"             // 8
      "   <SourceLine>#If TargetLinux Then</SourceLine>\n"  // 9
      "   <SourceLine>End Sub</SourceLine>\n"               // 10
      "  </ItemSource>\n"                                   // 11
      " </Method>\n");                                      // 12
  // rfind with position 0 tests for a prefix, so the message must open with the file and line but
  // may go on after them.
  EXPECT_EQ(error(unclosedIf).rfind("Items/Checks.xojo_xml_code line 9: #If without #EndIf", 0), 0u)
      << error(unclosedIf);
  EXPECT_EQ(error(ItemWith(" <Method>\n  <ItemSource>\xC3(</ItemSource>\n </Method>\n"))
                .rfind("Items/Checks.xojo_xml_code line 7 is not UTF-8", 0),
            0u);
  EXPECT_NE(error("<Project/>").find("is XML but no Xojo item: its element is <Project>"), std::string::npos);
  // A file with no block of code is an item with no code.
  EXPECT_EQ(error("<RBProject><block type=\"Menu\"/></RBProject>"), "");
}

TEST(TextItem, ANulByteIsNamedWithItsLine) {
  ProjectItem item = XmlItem();
  item.file = "Items/Checks.xojo_code";
  using namespace std::string_literals;
  // The s suffix keeps the literal's full length. Converted from a plain char pointer, the string
  // would end at the NUL and the test would lose the byte it is about.
  const std::string text = "#tag Module\nProtected Module Checks\n' a \0 here\nEnd Module\n#tag EndModule\n"s;
  try {
    ScanItemText(item, FileText::Own(text), ConditionContext{ProjectType::Desktop, std::nullopt});
    // Reached when the scan accepts the text, which would otherwise let the test pass with nothing
    // checked.
    FAIL() << "read";
  } catch (const InputError& e) {
    EXPECT_EQ(e.message.rfind("Items/Checks.xojo_code line 3 holds a NUL byte", 0), 0u) << e.message;
  }
}

}  // namespace
}  // namespace qvzhost::audit
