// The Help page made from the built plugin, read as markup: well formed, self-contained, every
// in-page link lands on an element, every class is in the contents and has its section, and the
// members a Xojo user may use are there with their answers, the hidden ones and the host's
// bookkeeping (flags, record versions, instance layout) are not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/answers.h"
#include "host/report.h"
#include "tests/interface/plugin_fixture.h"

namespace {

// The tests load the plugin into a host, have the host write its Help page, and check that page
// against the answers the same host gives. Read turns the page into a flat list of elements with
// their offsets, attributes and text, and collects markup faults instead of stopping at the first.
// The fixture keeps host, page and markup together, and its lookups search the elements by tag or
// id or cut a section out of the raw page. Offsets in the elements index into the page string, so
// the page must stay unchanged once it is read. Some checks look at parsed text and others at raw
// markup, where tags and entities still stand as written.
struct Element {
  std::string tag;
  std::map<std::string, std::string> attributes;
  size_t begin = 0, end = 0;  // the start tag's offset, and the offset after the end tag
  std::string text;           // the character data inside, tags dropped, entities as written
};

struct Markup {
  std::vector<Element> elements;  // in document order of their start tags
  std::vector<std::string> errors;
};

// The cast to unsigned char is needed because tolower is undefined for the negative values a plain
// char can take in UTF-8 text.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A small reader for the markup the page uses: start and end tags with quoted attributes,
// comments, the doctype, void elements, raw text in <style>. Every other element must be closed
// in order.
Markup Read(const std::string& html) {
  static const std::set<std::string> kVoid = {"meta", "br", "wbr", "col", "img", "hr", "link", "input"};
  Markup m;
  // The elements that still wait for an end tag, innermost last. They are held as indices because
  // m.elements grows while reading, which would leave pointers dangling.
  std::vector<size_t> open;
  size_t i = 0;
  // Text goes to each open element, not just the innermost: <p>a<b>c</b></p> gives "ac" for p and
  // "c" for b.
  const auto addText = [&](size_t from, size_t to) {
    for (size_t k : open) m.elements[k].text.append(html, from, to - from);
  };
  while (i < html.size()) {
    const size_t lt = html.find('<', i);
    if (lt == std::string::npos) {
      addText(i, html.size());
      break;
    }
    addText(i, lt);
    // Must come before the "<!" test, which a comment would match as well. That branch stops at
    // the first '>', which may stand inside the comment.
    if (html.compare(lt, 4, "<!--") == 0) {
      const size_t close = html.find("-->", lt);
      if (close == std::string::npos) m.errors.push_back("comment not closed");
      i = close == std::string::npos ? html.size() : close + 3;
      continue;
    }
    if (html.compare(lt, 2, "<!") == 0) {
      i = html.find('>', lt) + 1;
      continue;
    }
    const bool closing = html.compare(lt, 2, "</") == 0;
    size_t k = lt + (closing ? 2 : 1);
    size_t nameEnd = k;
    while (nameEnd < html.size() && std::isalnum(static_cast<unsigned char>(html[nameEnd]))) ++nameEnd;
    const std::string tag = Lower(html.substr(k, nameEnd - k));
    // A '<' with no name after it is kept as text, and reading moves on by one character so the
    // loop makes progress.
    if (tag.empty()) {
      m.errors.push_back("bare '<' at offset " + std::to_string(lt));
      addText(lt, lt + 1);
      i = lt + 1;
      continue;
    }
    Element e;
    e.tag = tag;
    e.begin = lt;
    k = nameEnd;
    // Attributes: name="value" or name.
    while (k < html.size() && html[k] != '>') {
      // Skipping '/' makes <br/> read the same as <br>.
      if (std::isspace(static_cast<unsigned char>(html[k])) || html[k] == '/') {
        ++k;
        continue;
      }
      size_t a = k;
      while (k < html.size() && html[k] != '=' && html[k] != '>' && !std::isspace(static_cast<unsigned char>(html[k])))
        ++k;
      const std::string name = Lower(html.substr(a, k - a));
      std::string value;
      if (k < html.size() && html[k] == '=') {
        ++k;
        if (html[k] != '"') {
          m.errors.push_back("unquoted attribute " + name + " in <" + tag + ">");
          a = k;
          while (k < html.size() && html[k] != '>' && !std::isspace(static_cast<unsigned char>(html[k]))) ++k;
          value = html.substr(a, k - a);
        } else {
          // A quoted value runs to the next quote, so a '>' inside it does not end the tag.
          const size_t q = html.find('"', k + 1);
          value = html.substr(k + 1, q - k - 1);
          k = q + 1;
        }
      }
      // A repeated attribute is reported, and the later value replaces the earlier one.
      if (e.attributes.count(name)) m.errors.push_back("attribute " + name + " twice in <" + tag + ">");
      e.attributes[name] = value;
    }
    i = k + 1;
    if (closing) {
      if (open.empty() || m.elements[open.back()].tag != tag) {
        // Nothing is popped on a mismatch, so one mistake can give several errors: <p><b></p>
        // reports </p> closing <b>, and then both p and b as not closed.
        m.errors.push_back("</" + tag + "> at offset " + std::to_string(lt) + " closes " +
                           (open.empty() ? std::string("nothing") : "<" + m.elements[open.back()].tag + ">"));
      } else {
        m.elements[open.back()].end = i;
        open.pop_back();
      }
      continue;
    }
    m.elements.push_back(e);
    // A void element ends with its own tag and never joins the open list, so it takes no text and
    // needs no end tag.
    if (kVoid.count(tag)) {
      m.elements.back().end = i;
      continue;
    }
    // CSS is taken whole up to "</style>", which is 8 characters long, so a '<' in it is not read
    // as a tag. Its text is not added to the enclosing elements.
    if (tag == "style") {
      const size_t close = html.find("</style>", i);
      m.elements.back().text = html.substr(i, close - i);
      m.elements.back().end = close + 8;
      i = close + 8;
      continue;
    }
    open.push_back(m.elements.size() - 1);
  }
  for (size_t k : open) m.errors.push_back("<" + m.elements[k].tag + "> not closed");
  return m;
}

class HelpPage : public ::testing::Test {
 protected:
  // Runs before each test, so each has its own host and page. The order matters: the page comes
  // from the host and the markup from the page.
  void SetUp() override {
    host_ = qvztest::LoadPlugin();
    page_ = qvzhost::CatalogueReport(*host_, qvzhost::ReportFormat::HelpPage);
    markup_ = Read(page_);
  }
  // The pointers lead into markup_.elements and keep document order, which the "first one after"
  // searches below rely on.
  std::vector<const Element*> All(const std::string& tag) const {
    std::vector<const Element*> found;
    for (const auto& e : markup_.elements) {
      if (e.tag == tag) found.push_back(&e);
    }
    return found;
  }
  // Gives the first element with the id, or nullptr. That ids are unique is checked by
  // IsWellFormedAndSelfContained.
  const Element* ById(const std::string& id) const {
    for (const auto& e : markup_.elements) {
      auto it = e.attributes.find("id");
      if (it != e.attributes.end() && it->second == id) return &e;
    }
    return nullptr;
  }
  // The text of a class's section: from its heading to the next h2.
  std::string Section(const std::string& id) const {
    // An unknown id gives an empty string, and the last section runs to the end of the page. The
    // result is raw markup, so searches in it must be written with tags and entities.
    const Element* h = ById(id);
    if (h == nullptr) return "";
    size_t end = page_.size();
    for (const Element* e : All("h2")) {
      if (e->begin > h->begin) {
        end = e->begin;
        break;
      }
    }
    return page_.substr(h->begin, end - h->begin);
  }

  std::unique_ptr<qvzhost::Host> host_;
  std::string page_;
  Markup markup_;
};

TEST_F(HelpPage, IsWellFormedAndSelfContained) {
  EXPECT_EQ(page_.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_EQ(markup_.errors, std::vector<std::string>{});
  std::set<std::string> ids;
  for (const auto& e : markup_.elements) {
    SCOPED_TRACE("<" + e.tag + "> at offset " + std::to_string(e.begin));
    // These elements can load or run something from outside the page, or change where its links
    // lead.
    EXPECT_EQ(
        std::set<std::string>({"script", "link", "img", "iframe", "object", "embed", "frame", "base"}).count(e.tag),
        0u);
    for (const auto& [name, value] : e.attributes) {
      EXPECT_NE(name.rfind("on", 0), 0u) << name;  // no event handlers
      EXPECT_NE(name, "src");
      if (name == "href") {
        EXPECT_EQ(value.rfind('#', 0), 0u) << "link out of the page: " << value;
      }
      if (name == "id") {
        // insert gives false in second when the id is already in the set.
        EXPECT_TRUE(ids.insert(value).second) << "id twice: " << value;
      }
      EXPECT_EQ(Lower(value).find("javascript:"), std::string::npos);
    }
  }
  const auto styles = All("style");
  ASSERT_EQ(styles.size(), 1u);
  // A style sheet can fetch other files through url( or @import, so the element checks above are
  // not enough.
  EXPECT_EQ(styles[0]->text.find("url("), std::string::npos);
  EXPECT_EQ(styles[0]->text.find("@import"), std::string::npos);
  ASSERT_EQ(All("title").size(), 1u);
  EXPECT_FALSE(All("title")[0]->text.empty());
}

TEST_F(HelpPage, EveryLinkLandsOnAnElement) {
  size_t links = 0;
  for (const Element* a : All("a")) {
    auto href = a->attributes.find("href");
    ASSERT_NE(href, a->attributes.end()) << "an <a> without href at offset " << a->begin;
    // A lone "#" would leave an empty id to look up.
    ASSERT_GT(href->second.size(), 1u);
    EXPECT_NE(ById(href->second.substr(1)), nullptr) << "no element with id " << href->second.substr(1);
    EXPECT_FALSE(a->text.empty()) << href->second;
    ++links;
  }
  // Keeps the test from passing on a page with few or no links. With 11 classes, at least 23 links
  // are needed.
  EXPECT_GT(links, host_->Classes().size() * 2);
}

TEST_F(HelpPage, ContentsLinkEveryClassToItsSection) {
  // The list of contents is taken to be the first ul that starts after the element with this id.
  const Element* contents = ById("contents");
  ASSERT_NE(contents, nullptr);
  const Element* list = nullptr;
  for (const Element* ul : All("ul")) {
    if (ul->begin > contents->begin) {
      list = ul;
      break;
    }
  }
  ASSERT_NE(list, nullptr);
  std::vector<std::string> listed;
  for (const Element* a : All("a")) {
    // A link belongs to the list when its whole span lies inside the list's span, which takes in
    // nested lists as well.
    if (a->begin > list->begin && a->end <= list->end) listed.push_back(a->attributes.at("href").substr(1));
  }
  for (const qvzhost::ClassInfo* c : host_->Classes()) {
    SCOPED_TRACE(c->name);
    // Exactly one, so a class listed twice fails just as a missing one does.
    EXPECT_EQ(std::count(listed.begin(), listed.end(), c->name), 1);
    const Element* heading = ById(c->name);
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->tag, "h2");
    EXPECT_EQ(heading->text, c->name);
  }
}

// Each class section: its summary, its superclass, every member a user may write with its
// declaration and answer; hidden members and the host's bookkeeping stay out.
TEST_F(HelpPage, ClassSectionsShowEveryVisibleMemberWithItsAnswer) {
  const auto all = qvzhost::AnswerAll(*host_, false);
  for (const auto& c : all) {
    SCOPED_TRACE(c.cls->name);
    const std::string section = Section(c.cls->name);
    ASSERT_FALSE(section.empty());
    // The placeholder sentence stands for a class without a written summary.
    EXPECT_EQ(section.find("A class this plugin registers."), std::string::npos) << "no summary written";
    // For a superclass just the opening of the link is matched, so its target is checked here and
    // its visible text is not.
    EXPECT_NE(
        section.find("Superclass: " + (c.cls->superclassName.empty() ? std::string("none")
                                                                     : "<a href=\"#" + c.cls->superclassName + "\">")),
        std::string::npos);
    // Rows in the order of the answers: a member's declaration, then its answer's first words.
    size_t at = 0;
    // The search position only moves forward, so a row out of order fails, and members that share
    // a name must each have their own row.
    for (const auto& m : c.members) {
      if (m.hidden) {
        // Two spellings are looked for: the name right after a tag, and the name before " As",
        // where a word such as Property may come first.
        EXPECT_EQ(section.find(">" + m.name + " "), std::string::npos) << m.declaration;
        EXPECT_EQ(section.find(" " + m.name + " As"), std::string::npos) << m.declaration;
        continue;
      }
      // A constant's cell holds just its name, so it can be matched whole. Other declarations may
      // have tags such as <wbr> inside, so just the start of the cell is matched and the text is
      // compared further down.
      const std::string cell =
          m.kind == qvzhost::MemberKind::Constant ? "<td><code>" + m.name + "</code></td>" : "<td><code>";
      at = section.find(cell, at);
      ASSERT_NE(at, std::string::npos) << m.declaration;
      const size_t rowEnd = section.find("</tr>", at);
      const std::string row = section.substr(at, rowEnd - at);
      // The declaration, once its tags are dropped.
      std::string text;
      bool inTag = false;
      // Drops the tags and turns &quot; into a quote; other entities stay as written. Adding 5
      // here and 1 in the loop steps over the six characters of the entity.
      for (size_t k = 0; k < row.size(); ++k) {
        if (row[k] == '<') inTag = true;
        if (!inTag && row.compare(k, 6, "&quot;") == 0) {
          text += '"';
          k += 5;
        } else if (!inTag) {
          text += row[k];
        }
        // Tested after the character is handled, so the '>' that closes a tag is itself left out.
        if (row[k] == '>') inTag = false;
      }
      // With the tags dropped, neighbouring cells join without a gap, so a constant's name is
      // followed directly by its value.
      std::string expected = m.kind == qvzhost::MemberKind::Constant ? m.name + m.plain : m.declaration;
      EXPECT_EQ(text.find(expected), 0u) << "row: " << text;
      if (m.kind != qvzhost::MemberKind::Constant) {
        // The first word of the first clause, such as "returns". It is looked for after the
        // declaration, so the same word within the declaration cannot satisfy the check.
        const std::string first = m.clauses.front().substr(0, m.clauses.front().find(' '));
        EXPECT_NE(text.find(first, expected.size()), std::string::npos) << "row: " << text;
      }
      // Moves past this row, so the next member cannot match it again.
      at = rowEnd;
    }
  }
  for (const char* bookkeeping : {"0x", "record version", "InstanceData", "instanceOffset", "Flags"})
    EXPECT_EQ(page_.find(bookkeeping), std::string::npos) << bookkeeping;
}

// Constants once, with their values (the rules' code examples aside); the trace switch once, in
// the tracing section.
TEST_F(HelpPage, NamesConstantsAndTheTraceSwitchOnce) {
  std::string listed = page_;
  // Each example is cut up to its "</pre>", which stays behind. The opening marker is gone after
  // the erase, so the search can go on from the same offset.
  for (size_t at = listed.find("<pre data-rule="); at != std::string::npos; at = listed.find("<pre data-rule=", at)) {
    const size_t end = listed.find("</pre>", at);
    ASSERT_NE(end, std::string::npos);
    listed.erase(at, end - at);
  }
  for (const qvzhost::ClassInfo* c : host_->Classes()) {
    for (const auto& k : c->constants) {
      size_t n = 0;
      for (size_t at = listed.find(k.constant.name); at != std::string::npos;
           at = listed.find(k.constant.name, at + 1)) {
        // A match counts when the name ends there, so a longer constant that begins with this name
        // is not counted as a second mention.
        const char after = listed[at + k.constant.name.size()];
        if (!std::isalnum(static_cast<unsigned char>(after)) && after != '_') ++n;
      }
      EXPECT_EQ(n, 1u) << k.constant.name;
    }
  }
  const std::string tracing = Section("tracing");
  EXPECT_NE(tracing.find("QVZDEBUG"), std::string::npos);
  EXPECT_NE(tracing.find("Shared Property Debugging As Boolean"), std::string::npos);
  EXPECT_NE(tracing.find("QVZ Debug: initWithRequest2"), std::string::npos) << "the observed trace lines";
  size_t n = 0;
  // Searches the whole page, so a second declaration outside the tracing section is found too.
  for (size_t at = page_.find("Debugging As"); at != std::string::npos; at = page_.find("Debugging As", at + 1)) ++n;
  EXPECT_EQ(n, 1u);
}

// The table of raising constructors holds each constructor that New makes raise, with the
// host's exception class and message.
TEST_F(HelpPage, ListsTheConstructorsThatRaise) {
  const std::string raising = Section("raising");
  size_t rows = 0;
  // Counts rows that open directly with a td cell. The exact total means a new raising constructor
  // has to be entered here as well.
  for (size_t at = raising.find("<tr><td>"); at != std::string::npos; at = raising.find("<tr><td>", at + 1)) ++rows;
  EXPECT_EQ(rows, 5u);
  // These are pieces of raw markup, so the <wbr> break points and the quote entities must match
  // the page exactly.
  for (const char* text : {"Constructor(<wbr>resumeData As MemoryBlock,<wbr> path As FolderItem)",
                           "<code>NilObjectException</code> with the message &ldquo;resumeData is nil&rdquo;",
                           "<code>NilObjectException</code> with the message &ldquo;NSURLRequestQVZ is nil&rdquo;",
                           "<code>UnsupportedOperationException</code> with the message &ldquo;Constructor called too "
                           "often. Object is already initialized.&rdquo;"})
    EXPECT_NE(raising.find(text), std::string::npos) << text;
}

}  // namespace

namespace {

// The project's version, once, under the title.
TEST_F(HelpPage, NamesTheVersionUnderTheTitle) {
  std::vector<const Element*> versions;
  for (const Element* p : All("p")) {
    auto it = p->attributes.find("class");
    if (it != p->attributes.end() && it->second == "version") versions.push_back(p);
  }
  ASSERT_EQ(versions.size(), 1u);
  // The two literals are joined at compile time, so QVZ_VERSION must be defined as a quoted
  // string.
  EXPECT_EQ(versions[0]->text, "Version " QVZ_VERSION);
  const auto headings = All("h1");
  ASSERT_EQ(headings.size(), 1u);
  const auto paragraphs = All("p");
  ASSERT_FALSE(paragraphs.empty());
  // Comparing pointers is enough, because both searches point into the same markup_.elements. It
  // proves that no other paragraph comes before the version.
  EXPECT_EQ(paragraphs.front(), versions[0]);
  EXPECT_GT(versions[0]->begin, headings[0]->begin);
}

// The hand-written introduction and example name answers of the plugin; they must be its own.
TEST_F(HelpPage, IntroductionAgreesWithThePlugin) {
  const auto all = qvzhost::AnswerAll(*host_, false);
  const std::string example = Section("cross-platform");
  const std::string said = "e.Message is &quot;";
  const size_t at = example.find(said);
  ASSERT_NE(at, std::string::npos);
  // Cuts out what stands between the two &quot; marks: the message the page's example promises.
  const std::string message =
      example.substr(at + said.size(), example.find("&quot;", at + said.size()) - at - said.size());
  const qvzhost::ClassAnswers* connection = qvzhost::FindAnswers(all, "NSURLConnectionQVZ");
  ASSERT_NE(connection, nullptr);
  // Each constructor of the class must raise, with the exception and message the example shows,
  // whichever overload a reader calls.
  for (const auto* m : connection->OfKind(qvzhost::MemberKind::Constructor)) {
    ASSERT_TRUE(m->raises.has_value()) << m->declaration;
    EXPECT_EQ(m->raises->className, "NilObjectException");
    // value_or makes a missing message fail the comparison instead of throwing.
    EXPECT_EQ(m->raises->message.value_or(""), message);
  }
  // "-1 for a response's statusCode and expectedContentLength"; every other value is 0, Nil,
  // False, 0.0 or an empty string.
  const std::string intro = Section("introduction");
  std::vector<std::string> minusOne;
  for (const auto& c : all) {
    for (const auto& m : c.members) {
      if (m.kind != qvzhost::MemberKind::Constant && m.plain.rfind("returns -1", 0) == 0) {
        minusOne.push_back(c.cls->name + "." + m.name);
        EXPECT_NE(intro.find("<code>" + m.name + "</code>"), std::string::npos) << m.name;
      }
      if (m.plain.rfind("returns ", 0) == 0 && m.plain.rfind("returns -1", 0) != 0) {
        // Drops "returns ", which is 8 characters long, so "returns Nil" leaves "Nil".
        const std::string value = m.clauses.front().substr(8);
        EXPECT_TRUE(value == "Nil" || value == "0" || value == "0.0" || value == "False" ||
                    value == "\"\" (an empty string)")
            << c.cls->name << "." << m.name << ": " << m.plain;
      }
    }
  }
  // The list is compared whole and in the order of the answers, so another member that returns -1
  // fails here even when the introduction names it.
  EXPECT_EQ(minusOne,
            (std::vector<std::string>{"NSURLResponseQVZ.statusCode", "NSURLResponseQVZ.expectedContentLength"}));
}

}  // namespace
