#include "host/audit/xml_item.h"

#include <algorithm>
#include <cstring>

#include "host/audit/xojo_source.h"

namespace qvzhost::audit {

namespace {

constexpr uint32_t kNone = XmlElement::kNone;

// Layouts: blocks of these types are saved with their controls.
bool IsLayout(std::string_view type) {
  static constexpr std::string_view kLayouts[] = {"Window",       "ContainerControl", "WebPage",
                                                  "WebContainer", "WebDialog",        "MobileScreen",
                                                  "IOSView",      "IOSScreen",        "IOSContainerControl"};
  return std::find(std::begin(kLayouts), std::end(kLayouts), type) != std::end(kLayouts);
}

// What a block is: its key in a text project ("Class", "Module", "Interface", "Window", ...), or
// empty for a block that holds no code (menus, build steps, pictures, the project's settings).
std::string KindOf(const XmlDocument& doc, uint32_t block) {
  std::string type;
  if (!doc.Attribute(block, "type", type)) return {};
  if (type == "Module") {
    auto flag = [&](std::string_view name) {
      const uint32_t e = doc.Child(block, name);
      return e != kNone && doc.ContentText(e) == "1";
    };
    if (flag("IsInterface")) return "Interface";
    return flag("IsClass") ? "Class" : "Module";
  }
  if (IsLayout(type)) return type;
  return {};
}

// A name as the made text may hold it: the characters of a Xojo name and '.', others dropped.
std::string NameOf(std::string_view text) {
  std::string n;
  for (char c : text)
    if (InXojoName(static_cast<unsigned char>(c)) || c == '.') n += c;
  return n;
}

// The first byte of the line that holds `at`.
uint32_t LineBegin(std::string_view text, uint32_t at) {
  while (at > 0 && text[at - 1] != '\n' && text[at - 1] != '\r') --at;
  return at;
}
uint32_t LineEnd(std::string_view text, uint32_t at) {
  while (at < text.size() && text[at] != '\n' && text[at] != '\r') ++at;
  if (at < text.size() && text[at] == '\r') ++at;
  if (at < text.size() && text[at] == '\n') ++at;
  return at;
}

// The text item an XML block stands for, line by line, with where each line came from.
class Maker {
 public:
  Maker(const XmlDocument& doc, XmlSourceMap& map) : doc_(doc), map_(map) {}

  void Item(uint32_t block, const std::string& kind) {
    const uint32_t nameElement = doc_.Child(block, "ObjName");
    std::string name = nameElement == kNone ? std::string() : NameOf(doc_.ContentText(nameElement));
    if (name.empty()) name = "Unnamed";
    const uint32_t at = doc_.Elements()[block].begin;
    const bool layout = IsLayout(kind);
    if (layout) {
      Line("#tag " + kind, at);
      Line("Begin " + kind + " " + name, at);
      for (uint32_t c : doc_.Children(block))
        if (doc_.Elements()[c].name == "Control") Control(c);
      Line("End", at);
      Line("#tag End" + kind, at);
      Line("#tag WindowCode", at);
    } else {
      Line("#tag " + kind, at);
      Line("Protected " + kind + " " + name, at);
    }
    const uint32_t super = doc_.Child(block, "Superclass");
    if (super != kNone) {
      const XmlText s = doc_.Content(super);
      if (!NameOf(s.text).empty()) {
        Start(doc_.Elements()[super].begin);
        Append("Inherits ");
        Append(s);
        End();
      }
    }
    Compatibility(block, "#tag CompatibilityFlags = ", "");
    Members(block);
    if (layout) {
      Line("#tag EndWindowCode", doc_.Elements()[block].end);
      // A control's events: its <ControlBehavior>, the controls' and behaviours' order paired.
      std::vector<uint32_t> controls, behaviours;
      for (uint32_t c : doc_.Children(block)) {
        if (doc_.Elements()[c].name == "Control") controls.push_back(c);
        if (doc_.Elements()[c].name == "ControlBehavior") behaviours.push_back(c);
      }
      for (size_t i = 0; i < behaviours.size(); ++i) {
        const uint32_t b = behaviours[i];
        std::string control = i < controls.size() ? InstanceName(controls[i]) : std::string();
        if (control.empty()) control = "Control" + std::to_string(i + 1);
        bool any = false;
        for (uint32_t h : doc_.Children(b)) {
          if (doc_.Elements()[h].name != "HookInstance") continue;
          if (!any) Line("#tag Events " + control, doc_.Elements()[b].begin);
          any = true;
          Code("Event", h);
        }
        if (any) Line("#tag EndEvents", doc_.Elements()[b].end);
      }
    } else {
      Line("End " + kind, doc_.Elements()[block].end);
      Line("#tag End" + kind, doc_.Elements()[block].end);
    }
  }

  std::string Text() && { return std::move(text_); }
  // A member of code without its source, or anything named as encrypted: the item's code is not all there.
  bool Incomplete() const { return incomplete_; }

 private:
  // A control's instance name: its <PropertyVal Name="Name">, else its <ItemName>.
  std::string InstanceName(uint32_t control) const {
    std::string attribute;
    for (uint32_t p : doc_.Children(control))
      if (doc_.Elements()[p].name == "PropertyVal" && doc_.Attribute(p, "Name", attribute) && attribute == "Name")
        return NameOf(doc_.ContentText(p));
    const uint32_t n = doc_.Child(control, "ItemName");
    return n == kNone ? std::string() : NameOf(doc_.ContentText(n));
  }

  // "Begin TYPE NAME": the type from <ControlClass>, else <ItemName> (the class of the control).
  void Control(uint32_t control) {
    uint32_t type = doc_.Child(control, "ControlClass");
    if (type == kNone) type = doc_.Child(control, "ItemName");
    const std::string name = InstanceName(control);
    if (type == kNone || name.empty()) return;
    const XmlText t = doc_.Content(type);
    if (NameOf(t.text).empty()) return;
    Start(doc_.Elements()[control].begin);
    Append("Begin ");
    Append(t);
    Append(" " + name);
    End();
    Line("End", doc_.Elements()[control].end);
  }

  void Members(uint32_t block) {
    static constexpr std::pair<std::string_view, std::string_view> kTags[] = {
        {"Method", "Method"},
        {"HookInstance", "Event"},
        {"MenuHandler", "MenuHandler"},
        {"Hook", "Hook"},
        {"ExternalMethod", "ExternalMethod"},
        {"DelegateDeclaration", "DelegateDeclaration"},
        {"Delegate", "DelegateDeclaration"}};
    for (uint32_t m : doc_.Children(block)) {
      const std::string_view name = doc_.Elements()[m].name;
      if (name == "Property" || name == "ComputedProperty") {
        Property(m);
        continue;
      }
      for (const auto& [element, tag] : kTags)
        if (name == element) Code(std::string(tag), m);
    }
  }

  // ", CompatibilityFlags = X" (or a line of its own) from a <Compatibility> that is not empty.
  std::string Compatibility(uint32_t owner) const {
    const uint32_t c = doc_.Child(owner, "Compatibility");
    if (c == kNone) return {};
    std::string text = doc_.ContentText(c);
    for (char& ch : text)
      if (ch == '\r' || ch == '\n') ch = ' ';
    if (FirstNonBlank(text) == std::string::npos) return {};
    return text;
  }
  void Compatibility(uint32_t owner, const std::string& before, const std::string& after) {
    const std::string c = Compatibility(owner);
    if (!c.empty()) Line(before + c + after, doc_.Elements()[doc_.Child(owner, "Compatibility")].begin);
  }

  std::string TagLine(const std::string& tag, uint32_t member) const {
    std::string line = "#tag " + tag + ", Flags = &h0";
    const std::string c = Compatibility(member);
    if (!c.empty()) line += ", CompatibilityFlags = " + c;
    return line;
  }

  void Code(const std::string& tag, uint32_t member) {
    Line(TagLine(tag, member), doc_.Elements()[member].begin);
    // Event definitions, external methods and delegates may have no source; code always has.
    if ((tag == "Method" || tag == "Event" || tag == "MenuHandler") && doc_.Child(member, "ItemSource") == kNone)
      incomplete_ = true;
    Source(member);
    Line("#tag End" + tag, doc_.Elements()[member].end);
  }

  // A property, or a computed one when it has a <GetAccessor> or <SetAccessor>.
  void Property(uint32_t member) {
    const uint32_t get = doc_.Child(member, "GetAccessor");
    const uint32_t set = doc_.Child(member, "SetAccessor");
    if (get == kNone && set == kNone) {
      Code("Property", member);
      return;
    }
    Line(TagLine("ComputedProperty", member), doc_.Elements()[member].begin);
    Source(member);  // its declaration, which comes first in the XML
    for (const auto& [accessor, tag] : {std::pair{get, "Getter"}, std::pair{set, "Setter"}}) {
      if (accessor == kNone) continue;
      Line(std::string("#tag ") + tag, doc_.Elements()[accessor].begin);
      // An accessor holds its <SourceLine>s in an <ItemSource>, or (as the IDE saves them) directly.
      if (SourceOf(accessor) == kNone) incomplete_ = true;
      Source(accessor);
      Line(std::string("#tag End") + tag, doc_.Elements()[accessor].end);
    }
    Line("#tag EndComputedProperty", doc_.Elements()[member].end);
  }

  // Where a member's <SourceLine>s are: its <ItemSource>, else the member itself when it holds them
  // (a computed property's accessors).
  uint32_t SourceOf(uint32_t member) const {
    const uint32_t source = doc_.Child(member, "ItemSource");
    if (source != kNone || doc_.Child(member, "SourceLine") == kNone) return source;
    return member;
  }

  // The <SourceLine>s of a member's source, each a line.
  void Source(uint32_t member) {
    const uint32_t source = SourceOf(member);
    if (source == kNone) return;
    for (uint32_t l : doc_.Children(source)) {
      if (doc_.Elements()[l].name != "SourceLine") continue;
      Start(doc_.Elements()[l].contentBegin);
      Append(doc_.Content(l));
      End();
    }
  }

  void Line(const std::string& text, uint32_t source) {
    Start(source);
    Append(text);
    End();
  }
  void Start(uint32_t source) {
    lineStart_ = text_.size();
    map_.lineParts.push_back(static_cast<uint32_t>(map_.parts.size()));
    map_.parts.push_back({0, source});
  }
  void Append(std::string_view literal) { text_.append(literal); }
  // Decoded text, each part where it came from; a line end in it (a character reference) is a blank.
  void Append(const XmlText& t) {
    const auto offset = static_cast<uint32_t>(text_.size() - lineStart_);
    for (const XmlText::Part& p : t.parts) map_.parts.push_back({offset + p.from, p.source});
    const size_t at = text_.size();
    text_.append(t.text);
    for (size_t i = at; i < text_.size(); ++i)
      if (text_[i] == '\r' || text_[i] == '\n') text_[i] = ' ';
  }
  void End() { text_ += '\n'; }

  const XmlDocument& doc_;
  XmlSourceMap& map_;
  std::string text_;
  size_t lineStart_ = 0;
  bool incomplete_ = false;
};

// Whether a block, in its attributes, or an element inside it (to three levels) is named as
// encrypted: Xojo keeps an encrypted member's code that way, never as source lines. Element names
// are the format's own; attributes below the block hold the project's names (PropertyVal Name=).
bool NamesEncryption(const XmlDocument& doc, uint32_t element, int depth = 3) {
  auto encrypted = [](std::string_view name) {
    for (size_t i = 0; i + 7 <= name.size(); ++i)
      if (EqualsNoCase(name.substr(i, 7), "encrypt")) return true;
    return false;
  };
  const XmlElement& e = doc.Elements()[element];
  if (encrypted(e.name)) return true;
  if (depth == 3 && encrypted(doc.Text().substr(e.attributesBegin, e.attributesEnd - e.attributesBegin))) return true;
  if (depth == 0) return false;
  for (uint32_t c : doc.Children(element))
    if (NamesEncryption(doc, c, depth - 1)) return true;
  return false;
}

// The line number in the XML file of byte `at`, and the column (in characters, from 1).
struct Place {
  uint32_t line, column;
};
Place PlaceOf(const XmlSourceMap& m, uint32_t at) {
  const std::string_view region = m.file->View().substr(m.regionBegin, m.regionEnd - m.regionBegin);
  const uint32_t local = std::min<uint32_t>(at - std::min(at, m.regionBegin), static_cast<uint32_t>(region.size()));
  const auto upper = std::upper_bound(m.regionStarts.begin(), m.regionStarts.end(), local);
  // The end of a file without a final line end is on its last line.
  const auto lastLine = static_cast<ptrdiff_t>(std::max<size_t>(1, m.regionStarts.size() - 1));
  const auto line = static_cast<uint32_t>(std::clamp<ptrdiff_t>(upper - m.regionStarts.begin(), 1, lastLine));
  const uint32_t start = m.regionStarts[line - 1];
  return {m.firstLine + line - 1, Utf8Characters(region.substr(start, local - std::min(local, start))) + 1};
}

// Rewrites "line N" in a message about the made text to the XML file's line.
std::string MappedMessage(const std::string& message, const XmlSourceMap& m) {
  std::string out;
  size_t at = 0;
  for (;;) {
    const size_t found = message.find("line ", at);
    if (found == std::string::npos) break;
    size_t digits = found + 5;
    uint64_t n = 0;
    while (digits < message.size() && IsAsciiDigit(message[digits]) && n < UINT32_MAX)
      n = n * 10 + static_cast<uint64_t>(message[digits++] - '0');
    out.append(message, at, found + 5 - at);
    if (digits > found + 5 && n >= 1 && n < m.lineParts.size() + 1) {
      const uint32_t first = m.lineParts[static_cast<size_t>(n - 1)];
      out += std::to_string(PlaceOf(m, m.parts[first].source).line);
    } else {
      out.append(message, found + 5, digits - found - 5);
    }
    at = digits;
  }
  out.append(message, at);
  // The made text's tags are no lines of the XML file: "before the #tag EndMethod of line 13".
  for (size_t tag; (tag = out.find("the #tag End")) != std::string::npos;) out.replace(tag, 12, "the end of the ");
  return out;
}

}  // namespace

void ReadXmlProjectItems(Project& project, const std::shared_ptr<const FileText>& file) {
  const std::string_view text = file->View();
  // The whole file is checked; its project element, the blocks and what they hold are kept.
  const XmlDocument doc = XmlDocument::Parse(text, project.path, 3);
  const std::vector<uint32_t> roots = doc.Roots();
  if (roots.empty() || doc.Elements()[roots[0]].name != "RBProject")
    throw InputError{project.path + " is XML but no Xojo project: its element is <" +
                     std::string(roots.empty() ? "" : doc.Elements()[roots[0]].name) + ">, not <RBProject>"};
  const size_t slash = project.path.find_last_of("/\\");
  const std::string self = slash == std::string::npos ? project.path : project.path.substr(slash + 1);
  uint32_t line = 1, counted = 0;
  auto lineOf = [&](uint32_t at) {  // the blocks come in file order
    for (; counted < at; ++counted) {
      const char c = text[counted];
      if (c == '\n' && (counted == 0 || text[counted - 1] != '\r')) ++line;
      if (c == '\r') ++line;
    }
    return line;
  };
  for (uint32_t block : doc.Children(roots[0])) {
    if (doc.Elements()[block].name != "block") continue;
    std::string type;
    doc.Attribute(block, "type", type);
    const uint32_t nameElement = doc.Child(block, "ObjName");
    ProjectItem item;
    item.name = nameElement == kNone ? std::string() : doc.ContentText(nameElement);
    item.line = lineOf(doc.Elements()[block].begin);
    if (type == "ExternalCode") {
      // An item kept in a file of its own: its path from the project's folder.
      uint32_t path = doc.Child(block, "PartialPath");
      if (path == kNone) continue;
      item.kind = kExternalItem;
      item.relative = doc.ContentText(path);
      for (char& c : item.relative) c = c == '\\' ? '/' : c;
      item.named = item.relative;
      item.code = item.text = true;
      project.items.push_back(std::move(item));
      continue;
    }
    item.kind = KindOf(doc, block);
    if (item.kind.empty()) continue;
    item.relative = item.named = self;
    item.code = item.text = true;
    item.source = file;
    item.blockBegin = doc.Elements()[block].begin;
    item.blockEnd = doc.Elements()[block].end;
    project.items.push_back(std::move(item));
  }
}

ItemCode ScanXmlItem(const ProjectItem& item, std::shared_ptr<const FileText> file, const ConditionContext& context) {
  const std::string_view text = file->View();
  auto map = std::make_shared<XmlSourceMap>();
  map->file = file;
  XmlDocument doc;
  uint32_t block = kNone;
  std::string kind;
  if (item.source != nullptr) {
    map->regionBegin = LineBegin(text, item.blockBegin);
    map->regionEnd = LineEnd(text, item.blockEnd);
    map->firstLine = item.line;
    doc = XmlDocument::Parse(text, item.file, kMaxXmlDepth, false, item.blockBegin, item.blockEnd);
    if (!doc.Roots().empty()) block = doc.Roots()[0];
  } else {
    map->regionBegin = 0;
    map->regionEnd = static_cast<uint32_t>(std::min<size_t>(text.size(), UINT32_MAX - 1));
    doc = XmlDocument::Parse(text, item.file, kMaxXmlDepth);
    const std::vector<uint32_t> roots = doc.Roots();
    if (roots.empty() || doc.Elements()[roots[0]].name != "RBProject")
      throw InputError{item.file + " is XML but no Xojo item: its element is <" +
                       std::string(roots.empty() ? "" : doc.Elements()[roots[0]].name) + ">, not <RBProject>"};
    for (uint32_t b : doc.Children(roots[0]))
      if (doc.Elements()[b].name == "block" && !KindOf(doc, b).empty()) {
        block = b;
        break;
      }
  }
  const std::string_view region = text.substr(map->regionBegin, map->regionEnd - map->regionBegin);
  if (auto fault = FindUtf8Fault(region))
    throw InputError{
        item.file + " line " + std::to_string(map->firstLine + fault->line - 1) +
        " is not UTF-8: open the project in a current Xojo and save it again, or convert the file to UTF-8"};
  if (const void* nul = std::memchr(region.data(), '\0', region.size()))
    throw InputError{item.file + " line " +
                     std::to_string(map->firstLine + static_cast<uint32_t>(std::count(
                                                         region.data(), static_cast<const char*>(nul), '\n'))) +
                     ": a NUL byte, which XML never holds (not well-formed XML)"};
  map->regionStarts = LineStarts(region);
  Maker maker(doc, *map);
  if (block != kNone) {
    map->kind = KindOf(doc, block);
    maker.Item(block, map->kind);
    if (maker.Incomplete() || NamesEncryption(doc, block))
      map->unreadable = "encrypted, or a member saved without its source: its code cannot be read";
  }
  std::string made = std::move(maker).Text();
  map->lineParts.push_back(static_cast<uint32_t>(map->parts.size()));
  ItemCode code;
  try {
    code = ScanItemText(item, FileText::Own(std::move(made)), context);
  } catch (const InputError& e) {
    throw InputError{MappedMessage(e.message, *map)};
  }
  code.xml = std::move(map);
  return code;
}

void TakeXmlKind(ProjectItem& item, const ItemCode& code) {
  if (item.kind == kExternalItem && code.xml != nullptr && !code.xml->kind.empty()) item.kind = code.xml->kind;
}

void MapXmlUses(ItemCode& code, std::vector<Use>& uses) {
  if (code.xml == nullptr) return;
  const XmlSourceMap& m = *code.xml;
  // The file's byte of character `column` (from 1) of made line `line`.
  auto source = [&](uint32_t line, uint32_t column) -> uint32_t {
    const std::string_view made = code.Line(line);
    size_t byte = 0;
    for (uint32_t chars = 1; byte < made.size() && chars < column; ++chars) {
      ++byte;
      while (byte < made.size() && (static_cast<unsigned char>(made[byte]) & 0xC0) == 0x80) ++byte;
    }
    if (line < 1 || line >= m.lineParts.size()) return m.regionBegin;
    const auto first = m.parts.begin() + m.lineParts[line - 1];
    const auto last = m.parts.begin() + m.lineParts[line];
    auto p = std::upper_bound(first, last, static_cast<uint32_t>(byte),
                              [](uint32_t b, const XmlText::Part& part) { return b < part.from; });
    if (p != first) --p;
    // The bytes after a part's start, up to the end of its line: a made tag line's words ("End
    // Class") have no bytes of their own in the file, only where they are anchored.
    const std::string_view text = m.file->View();
    const uint32_t to = p->source + (static_cast<uint32_t>(byte) - std::min(p->from, static_cast<uint32_t>(byte)));
    uint32_t at = p->source;
    while (at < to && at < text.size() && text[at] != '\n' && text[at] != '\r') ++at;
    return at;
  };
  for (Use& u : uses) {
    const Place start = PlaceOf(m, source(u.line, u.column));
    uint32_t end = start.column;
    if (u.endColumn > u.column) end = PlaceOf(m, source(u.line, u.endColumn - 1)).column + 1;
    u.line = start.line;
    u.column = start.column;
    u.endColumn = end;
  }
  // The made text orders some parts unlike the XML (a window's controls before its code).
  std::stable_sort(uses.begin(), uses.end(),
                   [](const Use& a, const Use& b) { return a.line != b.line ? a.line < b.line : a.column < b.column; });
  code.text = m.file->View().substr(m.regionBegin, m.regionEnd - m.regionBegin);
  code.lineStarts = m.regionStarts;
  code.lineBase = m.firstLine - 1;
  code.file = m.file;
}

}  // namespace qvzhost::audit
