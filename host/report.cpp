/*
 * Turns the registered classes into a report in one of several formats and returns it as a string.
 * Collect reduces a class to rows of plain strings, and kGroups fixes the order, names and columns
 * of the member groups, so the text, Markdown, HTML and JSON outputs all draw on the same data.
 * Markdown and HTML share Document, which drives a DocumentWriter; text is streamed directly, and
 * JSON is built as a value first and then laid out by hand. The help page is the exception and
 * comes from HelpPage alone.
 */
#include "host/report.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>

#include "host/answers.h"
#include "host/help_page.h"
#include "host/values.h"

namespace qvzhost {

namespace {

using nlohmann::ordered_json;

// Builds the phrase from the getter's side first. A property with two ordinary routines gives
// `read, write`, one without a setter `read only`, and one with host access both ways `read (host
// field), write (host field)`.
std::string Access(const PropertyInfo& p) {
  std::string a = p.HostGetter() ? "read (host field)" : "read";
  if (p.HostSetter()) return a + ", write (host field)";
  if (!p.ReadOnly()) return a + ", write";
  return a + " only";
}

// A bare `|` would end the table cell and shift the columns after it, so `a|b` becomes `a\|b`.
// This is applied to the code cell as well as to the plain ones.
std::string MdCell(std::string s) {
  std::string out;
  for (char c : s) {
    if (c == '|')
      out += "\\|";
    else
      out += c;
  }
  return out;
}

std::string VersionText(const HostOptions& o) {
  if (!o.hostVersion) return "none";
  char b[32];
  // Two decimals keep the trailing zero that a plain conversion would drop: 2013.1 prints as
  // `2013.10`.
  std::snprintf(b, sizeof b, "%.2f", *o.hostVersion);
  return b;
}

// One member as finished text. An empty string means there is nothing to show: text and JSON leave
// the field out, while a table keeps an empty cell so the columns line up.
struct Row {
  std::string what, flags, extra, answer;
};

struct ClassRows {
  std::vector<Row> constructors, properties, methods, sharedProperties, sharedMethods, events, constants, attributes;
};

// The member groups of a class, in the order every format lists them, with
// each format's name for the group and the documents' table columns.
struct Group {
  // A pointer to member, so `r.*g.rows` picks this group's vector out of any ClassRows and one
  // loop can serve every group.
  std::vector<Row> ClassRows::*rows;
  const char* item;     // text: one member, "shared method"
  const char* key;      // json
  const char* heading;  // markdown and html
  const char* head;     // first column
  // Says whether the tables get a Flags column; text and JSON look at the row's own string
  // instead.
  bool flags;
  const char* extra;  // column of Row::extra, or none
  // Decides the last table column: Answer appears only when answers were asked for, Value whether
  // they were or not.
  enum class Last { None, Answer, Value } last;
};
// A new group needs a vector in ClassRows, rows from Collect and an entry here; the text, table
// and JSON loops then pick it up without further change.
constexpr Group kGroups[] = {
    {&ClassRows::constructors, "constructor", "constructors", "Constructors", "Declaration", true, nullptr,
     Group::Last::Answer},
    {&ClassRows::properties, "property", "properties", "Properties", "Property", true, "Access", Group::Last::Answer},
    {&ClassRows::methods, "method", "methods", "Methods", "Declaration", true, nullptr, Group::Last::Answer},
    {&ClassRows::sharedProperties, "shared property", "sharedProperties", "Shared properties", "Property", true,
     "Access", Group::Last::Answer},
    {&ClassRows::sharedMethods, "shared method", "sharedMethods", "Shared methods", "Declaration", true, nullptr,
     Group::Last::Answer},
    {&ClassRows::events, "event", "events", "Events", "Declaration", false, nullptr, Group::Last::None},
    {&ClassRows::constants, "constant", "constants", "Constants", "Name", false, "Declaration", Group::Last::Value},
    {&ClassRows::attributes, "attribute", "attributes", "Attributes", "Name", false, "Value", Group::Last::None},
};

ClassRows Collect(Host& host, const ClassInfo& c, bool answers) {
  ClassRows r;
  // Without `answers` the members are not called at all; the empty ClassAnswers makes each lookup
  // below return an empty string.
  const ClassAnswers a = answers ? AnswerClass(host, c) : ClassAnswers{};
  const auto answer = [&](MemberKind kind, size_t index) {
    for (const auto& m : a.members) {
      if (m.kind == kind && m.index == index) return m.reference;
    }
    return std::string();
  };
  // Constructors and other methods share one source list but go to separate groups. The lookup
  // keeps the index in that shared list: with a constructor, a method and a second constructor,
  // the last is looked up as Constructor 2, not 1.
  for (size_t i = 0; i < c.methods.size(); ++i) {
    const MethodInfo& m = c.methods[i];
    // Methods have no extra column in kGroups, so `assignable` shows in the text and JSON reports
    // but not in the tables.
    std::string extra = m.assignRoutine != 0 ? "assignable" : "";
    if (m.IsConstructor()) {
      r.constructors.push_back({m.text, FlagsText(m.flags), extra, answer(MemberKind::Constructor, i)});
    } else {
      r.methods.push_back({m.text, FlagsText(m.flags), extra, answer(MemberKind::Method, i)});
    }
  }
  for (size_t i = 0; i < c.properties.size(); ++i) {
    const PropertyInfo& p = c.properties[i];
    r.properties.push_back({p.Notation(), FlagsText(p.flags), Access(p), answer(MemberKind::Property, i)});
  }
  for (size_t i = 0; i < c.sharedProperties.size(); ++i) {
    const PropertyInfo& p = c.sharedProperties[i];
    std::string extra = Access(p);
    // Attributes follow the access text in the same field, so a shared property can read `read
    // only; attribute A = 1`; an empty value drops the ` = ` part.
    for (const auto& at : p.attributes) extra += "; attribute " + at.name + (at.value.empty() ? "" : " = " + at.value);
    r.sharedProperties.push_back({p.Notation(), FlagsText(p.flags), extra, answer(MemberKind::SharedProperty, i)});
  }
  for (size_t i = 0; i < c.sharedMethods.size(); ++i) {
    const MethodInfo& m = c.sharedMethods[i];
    r.sharedMethods.push_back({m.text, FlagsText(m.flags), "", answer(MemberKind::SharedMethod, i)});
  }
  for (const auto& e : c.events) r.events.push_back({e.text, "", "", ""});
  // The value goes into `answer`, so text prints it after `->` and JSON under `answer`, even when
  // no member was called.
  for (const auto& k : c.constants) r.constants.push_back({k.constant.name, "", k.text, k.constant.value.spelling});
  for (const auto& at : c.attributes) r.attributes.push_back({at.name, "", at.value, ""});
  return r;
}

// The reference document, written once for both markup languages.
class DocumentWriter {
 public:
  virtual ~DocumentWriter() = default;
  // `code` marks text that is an identifier rather than prose; each writer decides what to make of
  // it.
  virtual void Heading(int level, const std::string& text, bool code) = 0;
  virtual void Paragraph(const std::string& text) = 0;
  // The first cell of each row is code.
  virtual void Table(const std::vector<std::string>& head, const std::vector<std::vector<std::string>>& rows) = 0;
};

class MarkdownWriter : public DocumentWriter {
 public:
  explicit MarkdownWriter(std::ostream& out) : out_(out) {}
  void Heading(int level, const std::string& text, bool) override {
    // The level 1 heading opens the document and so gets no blank line before it; later headings
    // need one to stand apart from the block above.
    out_ << (level == 1 ? "" : "\n") << std::string(static_cast<size_t>(level), '#') << " " << text << "\n";
  }
  void Paragraph(const std::string& text) override { out_ << "\n" << text << "\n"; }
  void Table(const std::vector<std::string>& head, const std::vector<std::vector<std::string>>& rows) override {
    out_ << "\n|";
    for (const auto& h : head) out_ << " " << h << " |";
    out_ << "\n|";
    // One `---` per heading: Markdown recognises a table only if this row has as many cells as the
    // head.
    for (size_t i = 0; i < head.size(); ++i) out_ << "---|";
    out_ << "\n";
    for (const auto& row : rows) {
      out_ << "|";
      for (size_t i = 0; i < row.size(); ++i)
        out_ << " " << (i == 0 ? "`" : "") << MdCell(row[i]) << (i == 0 ? "`" : "") << " |";
      out_ << "\n";
    }
  }

 private:
  std::ostream& out_;
};

// Markdown's `code` spans of the prose become <code> elements.
std::string HtmlProse(const std::string& s) {
  // Escaping comes first, since afterwards it would turn the added tags into visible text.
  // Backquotes then alternate between opening and closing, so the prose has to hold them in pairs:
  // two `a` spans give two complete elements.
  std::string r, escaped = HtmlEscape(s);
  bool open = false;
  for (char ch : escaped) {
    if (ch == '`') {
      r += open ? "</code>" : "<code>";
      open = !open;
    } else {
      r += ch;
    }
  }
  return r;
}

class HtmlWriter : public DocumentWriter {
 public:
  // Writes everything up to the opening body tag, so creating the writer already produces output.
  explicit HtmlWriter(std::ostream& out) : out_(out) {
    out_ << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<title>QVZ URL Loading: class reference</title>\n<style>\n"
            "body { font-family: sans-serif; margin: 2em; max-width: 70em; }\n"
            "table { border-collapse: collapse; margin: 0.5em 0 1em; }\n"
            "th, td { border: 1px solid #ccc; padding: 0.2em 0.5em; text-align: left; vertical-align: top; }\n"
            "th { background: #f0f0f0; }\ncode { font-family: monospace; }\n</style>\n</head>\n<body>\n";
  }
  // The closing tags are written on destruction. The stream must outlive the writer, and its
  // content is complete only once the writer is gone.
  ~HtmlWriter() override { out_ << "</body>\n</html>\n"; }
  void Heading(int level, const std::string& text, bool code) override {
    const std::string body = code ? "<code>" + HtmlEscape(text) + "</code>" : HtmlProse(text);
    // Code headings are the class names, and their id lets a link jump straight to a class.
    const std::string id = code ? " id=\"" + HtmlEscape(text) + "\"" : "";
    out_ << "<h" << level << id << ">" << body << "</h" << level << ">\n";
  }
  void Paragraph(const std::string& text) override { out_ << "<p>" << HtmlProse(text) << "</p>\n"; }
  void Table(const std::vector<std::string>& head, const std::vector<std::vector<std::string>>& rows) override {
    out_ << "<table>\n<tr>";
    for (const auto& h : head) out_ << "<th>" << HtmlEscape(h) << "</th>";
    out_ << "</tr>\n";
    for (const auto& row : rows) {
      out_ << "<tr>";
      for (size_t i = 0; i < row.size(); ++i) {
        out_ << "<td>" << (i == 0 ? "<code>" + HtmlEscape(row[i]) + "</code>" : HtmlEscape(row[i])) << "</td>";
      }
      out_ << "</tr>\n";
    }
    out_ << "</table>\n";
  }

 private:
  std::ostream& out_;
};

void Document(DocumentWriter& doc, Host& host, bool answers, const char* formatName) {
  doc.Heading(1, "QVZ URL Loading: class reference", false);
  doc.Paragraph(std::string("Generated by `plugin-host catalogue --format ") + formatName +
                "` from the built plugin, for a host at version " + VersionText(host.Options()) + ". " +
                std::to_string(host.Classes().size()) +
                " classes, in the order the plugin registers them. Declarations are shown as the host receives them; "
                "\"On this platform\" is what each member gave when called on a new instance with nil, 0, false or "
                "0.0 as arguments.");
  for (const ClassInfo* c : host.Classes()) {
    ClassRows r = Collect(host, *c, answers);
    doc.Heading(2, c->name, true);
    doc.Paragraph("Superclass: " + (c->superclassName.empty() ? std::string("none") : "`" + c->superclassName + "`") +
                  " · flags " + FlagsText(c->flags) + " · record version " + std::to_string(c->recordVersion) +
                  " · InstanceData " + std::to_string(c->instanceSize) + " bytes at offset " +
                  std::to_string(c->instanceOffset));
    // `head` is always present; a null `extra` or `answer` drops that column. An empty group
    // returns before its heading, so no title stands without a table.
    auto table = [&](const char* title, const std::vector<Row>& rows, const char* head, bool flags, const char* extra,
                     const char* answer) {
      if (rows.empty()) return;
      doc.Heading(3, title, false);
      std::vector<std::string> heads = {head};
      if (flags) heads.push_back("Flags");
      if (extra) heads.push_back(extra);
      if (answer) heads.push_back(answer);
      std::vector<std::vector<std::string>> cells;
      for (const auto& row : rows) {
        // Tests the same conditions in the same order as the headings above, which keeps cells
        // under their titles. A property with answers has four cells, an event just one.
        std::vector<std::string> line = {row.what};
        if (flags) line.push_back(row.flags);
        if (extra) line.push_back(row.extra);
        if (answer) line.push_back(row.answer);
        cells.push_back(std::move(line));
      }
      doc.Table(heads, cells);
    };
    for (const Group& g : kGroups) {
      // A null here means no last column, which is also what an Answer group gets when answers are
      // off.
      const char* last = g.last == Group::Last::Value               ? "Value"
                         : g.last == Group::Last::Answer && answers ? "On this platform"
                                                                    : nullptr;
      table(g.heading, r.*g.rows, g.head, g.flags, g.extra, last);
    }
    if (!r.events.empty()) doc.Paragraph("The events are registered; on this platform none of them is ever raised.");
  }
}

void Text(std::ostream& out, Host& host, bool answers) {
  out << "host version " << VersionText(host.Options()) << ", " << host.Classes().size() << " classes registered\n";
  // Refusals come before the classes, so a class missing from the list below is explained at the
  // top.
  for (const auto& f : host.Refusals()) out << "refused: " << f.ToString() << "\n";
  for (const ClassInfo* c : host.Classes()) {
    ClassRows r = Collect(host, *c, answers);
    out << "\nclass " << c->name << (c->superclassName.empty() ? "" : " inherits " + c->superclassName) << "  flags "
        << FlagsText(c->flags) << "  record version " << c->recordVersion << "  instance size " << c->instanceSize
        << "  instance offset " << c->instanceOffset << "\n";
    // Optional parts use different brackets so they stay apart when some are absent: a row with
    // only an access text prints as `  property Size  (read only)`.
    auto list = [&](const char* title, const std::vector<Row>& rows) {
      for (const auto& row : rows) {
        out << "  " << title << " " << row.what;
        if (!row.flags.empty()) out << "  [" << row.flags << "]";
        if (!row.extra.empty()) out << "  (" << row.extra << ")";
        if (!row.answer.empty()) out << "  -> " << row.answer;
        out << "\n";
      }
    };
    for (const Group& g : kGroups) list(g.item, r.*g.rows);
  }
}

// The catalogue as a JSON document, values and escapes by nlohmann-json. Laid out for reading in a
// diff: one class per line pair, each member group on a line of its own, a member's fields inline.
ordered_json CatalogueJson(Host& host, bool answers) {
  ordered_json refusals = ordered_json::array();
  for (const auto& f : host.Refusals()) refusals.push_back(f.ToString());
  ordered_json classes = ordered_json::array();
  for (const ClassInfo* c : host.Classes()) {
    ClassRows r = Collect(host, *c, answers);
    // nlohmann-json reads a braced list as an object when each element is a pair that starts with
    // a string. ordered_json keeps the keys in the order given here, and a default-constructed
    // value becomes null for a class without a superclass.
    ordered_json cls = {{"name", c->name},
                        {"superclass", c->superclassName.empty() ? ordered_json() : ordered_json(c->superclassName)},
                        {"flags", c->flags},
                        {"recordVersion", c->recordVersion},
                        {"instanceSize", c->instanceSize},
                        {"instanceOffset", c->instanceOffset}};
    for (const Group& g : kGroups) {
      // Created as an array explicitly, so a group without members is written as `[]` and each
      // class has the same keys.
      ordered_json rows = ordered_json::array();
      for (const Row& row : r.*g.rows) {
        ordered_json j = {{"text", row.what}};
        if (!row.flags.empty()) j["flags"] = row.flags;
        if (!row.extra.empty()) j["detail"] = row.extra;
        if (!row.answer.empty()) j["answer"] = row.answer;
        rows.push_back(std::move(j));
      }
      cls[g.key] = std::move(rows);
    }
    classes.push_back(std::move(cls));
  }
  ordered_json version = host.Options().hostVersion ? ordered_json(*host.Options().hostVersion) : ordered_json();
  return {{"hostVersion", std::move(version)}, {"refusals", std::move(refusals)}, {"classes", std::move(classes)}};
}

// A plain dump would write 2013.1 where the other formats say 2013.10, so floats are formatted
// here; the host version is the only one in the document. For strings, the `replace` handler
// substitutes invalid UTF-8 instead of throwing.
std::string Scalar(const ordered_json& v) {
  if (v.is_number_float()) {  // a host version: two decimals, as the host writes it
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", v.get<double>());
    return b;
  }
  return v.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// Fields of one object inline ("k": v, ...); with `groups`, array fields start a line of their own.
std::string Inline(const ordered_json& object, bool groups) {
  std::string out = "{";
  bool first = true;
  for (const auto& [key, value] : object.items()) {
    // With `groups` set, each array starts a new line and the plain fields before it share one.
    // The first field gets no separator at all.
    out += first ? "" : groups && value.is_array() ? ",\n     " : ", ";
    first = false;
    out += Scalar(key) + ": ";
    if (value.is_array()) {
      out += "[";
      // Elements are written as objects, so arrays handled here must hold objects. The nested call
      // passes false, which keeps a whole group on a single line.
      for (size_t i = 0; i < value.size(); ++i) out += (i ? ", " : "") + Inline(value[i], false);
      out += "]";
    } else {
      out += Scalar(value);
    }
  }
  return out + "}";
}

void JsonReport(std::ostream& out, Host& host, bool answers) {
  const ordered_json doc = CatalogueJson(host, answers);
  // The doc is const, and looking up an absent key in a const object is not allowed; CatalogueJson
  // sets all three keys in every case.
  out << "{\n  \"hostVersion\": " << Scalar(doc["hostVersion"]) << ",\n  \"refusals\": [";
  const ordered_json& refusals = doc["refusals"];
  // Refusals are plain strings, not objects, so they go through Scalar here rather than through
  // Inline.
  for (size_t i = 0; i < refusals.size(); ++i) out << (i ? ", " : "") << Scalar(refusals[i]);
  out << "],\n  \"classes\": [";
  const ordered_json& classes = doc["classes"];
  // The first class follows a line break and later ones a comma and a line break, so no comma
  // trails the last class.
  for (size_t i = 0; i < classes.size(); ++i) out << (i ? ",\n" : "\n") << "    " << Inline(classes[i], true);
  out << "\n  ]\n}\n";
}

}  // namespace

std::string CatalogueReport(Host& host, ReportFormat format, bool answers) {
  std::ostringstream out;
  switch (format) {
    case ReportFormat::Text:
      Text(out, host, answers);
      break;
    // The braces matter most for HTML below: the writer is destroyed at the end of its block, so
    // its closing tags are in the stream before out.str() reads it.
    case ReportFormat::Markdown: {
      MarkdownWriter writer(out);
      Document(writer, host, answers, "markdown");
      break;
    }
    case ReportFormat::Html: {
      HtmlWriter writer(out);
      Document(writer, host, answers, "html");
      break;
    }
    case ReportFormat::Json:
      JsonReport(out, host, answers);
      break;
    // Takes no account of `answers`, as HelpPage receives only the host.
    case ReportFormat::HelpPage:
      out << HelpPage(host);
      break;
  }
  return out.str();
}

}  // namespace qvzhost
