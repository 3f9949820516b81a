#include "host/audit/findings_report.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <ostream>

#include "host/audit/audit.h"

namespace qvzhost::audit {

namespace {

using nlohmann::ordered_json;

const char* CompiledName(Compiled c) {
  switch (c) {
    case Compiled::Yes:
      return "yes";
    case Compiled::Guarded:
      return "guarded";
    case Compiled::Undecided:
      return "undecided";
  }
  return "yes";
}

std::string Conditions(const Use& u) {
  std::string s;
  for (size_t i = 0; i < u.undecided.size(); ++i) {
    const bool flags = u.undecided[i].rfind("CompatibilityFlags", 0) == 0;  // a member's or item's own condition
    s += (i ? ", " : "") + std::string(flags ? "" : "#If ") + u.undecided[i];
  }
  return s;
}

void AppendMessage(std::string& m, const Use& u) {
  m.append(u.subject).append(": ").append(u.finding);
  if (u.compiled == Compiled::Undecided) {
    const std::string no = TargetNames(u.targets, Tri::False);
    m.append(" (");
    if (!no.empty())
      m.append("not compiled on ").append(no).append("; on ").append(TargetNames(u.targets, Tri::Unknown)).append(", ");
    m.append("if compiled: the audit cannot decide ").append(Conditions(u)) += ')';
  }
  if (u.compiled == Compiled::Yes && !u.targets.All(Tri::True)) {
    m.append(" (compiled on ").append(u.platforms);
    const std::string no = TargetNames(u.targets, Tri::False), unknown = TargetNames(u.targets, Tri::Unknown);
    if (unknown.empty()) {
      m.append(" only)");
    } else {
      if (!no.empty()) m.append("; not on ").append(no);
      m.append("; on ").append(unknown).append(" the audit cannot decide ").append(Conditions(u)) += ')';
    }
  }
}

bool Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The byte where character `k` of `s` starts, or the size of `s`.
size_t ByteOfCharacter(std::string_view s, size_t k) {
  size_t i = 0;
  for (size_t c = 0; i < s.size(); ++i) {
    if (Continuation(s[i])) continue;
    if (c++ == k) return i;
  }
  return s.size();
}

// The line of a use as a report quotes it: without its indent and trailing blanks, and cut to
// kExcerptCharacters around the use when longer, so a long line costs each of its uses no more.
struct Excerpt {
  std::string_view text;
  uint32_t startColumn = 1, endColumn = 1;  // of the text in the line, in characters from 1
  uint32_t characters = 0;                  // of the line without indent and trailing blanks
  bool cut = false;
};
// The length of the last long line quoted: a long line's uses come one after another, so it is
// counted once. Each report keeps one and clears it at each item.
struct LineLength {
  const char* data = nullptr;
  size_t size = 0;
  uint32_t characters = 0;
  size_t character = 0, byte = 0;  // where the last excerpt started, to go on from there
};
Excerpt ExcerptOf(const Use& u, LineLength& last) {
  const std::string_view line = u.item->Line(u.line);
  const size_t a = FirstNonBlank(line);
  if (a == std::string_view::npos) return {};
  const std::string_view t = line.substr(a, LastNonBlank(line) - a + 1);
  const uint32_t lead = Utf8Characters(line.substr(0, a));
  Excerpt e;
  if (t.size() <= kExcerptCharacters) {
    e.characters = Utf8Characters(t);
  } else {
    if (last.data != t.data() || last.size != t.size()) last = {t.data(), t.size(), Utf8Characters(t), 0, 0};
    e.characters = last.characters;
  }
  e.text = t;
  e.startColumn = lead + 1;
  e.endColumn = lead + 1 + e.characters;
  if (e.characters <= kExcerptCharacters) return e;
  // A quarter of the excerpt before the use, the rest from it on.
  const size_t use = u.column > lead + 1 ? u.column - lead - 1 : 0;
  size_t first = use > kExcerptCharacters / 4 ? use - kExcerptCharacters / 4 : 0;
  first = std::min<size_t>(first, e.characters - kExcerptCharacters);
  // The uses of a line come in column order: the start is found from the last one's on.
  if (first < last.character) last.character = last.byte = 0;
  const size_t from = last.byte + ByteOfCharacter(t.substr(last.byte), first - last.character);
  last.character = first;
  last.byte = from;
  const size_t to = from + ByteOfCharacter(t.substr(from), kExcerptCharacters);
  e.text = t.substr(from, to - from);
  e.startColumn = lead + 1 + static_cast<uint32_t>(first);
  e.endColumn = e.startColumn + static_cast<uint32_t>(kExcerptCharacters);
  e.cut = true;
  return e;
}

// Text for a terminal: control characters (but tab), C1 controls, the bidirectional overrides
// and isolates, and bytes that are not UTF-8 shown escaped, so no source line can move the
// cursor, change colours or reorder what is shown.
void AppendShown(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto escaped = [&](const char* prefix, unsigned v, int digits) {
    out += prefix;
    for (int d = digits - 1; d >= 0; --d) out += kHex[(v >> (4 * d)) & 15];
  };
  for (size_t i = 0; i < s.size();) {
    size_t plain = i;  // printable ASCII and tabs, most of any line: appended at once
    while (plain < s.size() && ((s[plain] >= 0x20 && s[plain] < 0x7F) || s[plain] == '\t')) ++plain;
    if (plain > i) {
      out.append(s.data() + i, plain - i);
      i = plain;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if ((c < 0x20 && c != '\t') || c == 0x7F)
        escaped("\\x", c, 2);
      else
        out += static_cast<char>(c);
      ++i;
      continue;
    }
    const size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    bool valid = n > 1 && c < 0xF5 && i + n <= s.size();
    unsigned cp = n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (size_t k = 1; valid && k < n; ++k) {
      valid = Continuation(s[i + k]);
      cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    if (!valid) {
      escaped("\\x", c, 2);
      ++i;
      continue;
    }
    if ((cp >= 0x80 && cp <= 0x9F) || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069))
      escaped("\\u", cp, 4);
    else
      out.append(s.substr(i, n));
    i += n;
  }
}

const char* TriName(Tri t) {
  switch (t) {
    case Tri::True:
      return "yes";
    case Tri::False:
      return "no";
    case Tri::Unknown:
      return "undecided";
  }
  return "undecided";
}

// Whether a use is compiled for each target: {"Windows x86-64": "yes", ...}.
ordered_json TargetsJson(const Use& u) {
  ordered_json j = ordered_json::object();
  for (size_t i = 0; i < kTargetCount; ++i) j[std::string(kTargetNames[i])] = TriName(u.targets.on[i]);
  return j;
}

std::string Message(const Use& u) {
  std::string m;
  AppendMessage(m, u);
  return m;
}

// The report names the project by its file, wherever the audit was run from.
std::string FileName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// RFC 3986 allows these in a path segment as they are ("!$&'()*+,;="); ":" stays escaped, as a
// relative reference's first segment cannot hold it.
bool IsSubDelimiter(unsigned char c) {
  return c == '!' || c == '$' || c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '+' || c == ',' ||
         c == ';' || c == '=';
}

// A path below the root as a URI reference: unreserved characters, sub-delimiters, "@" and "/"
// as they are, every other byte percent-encoded (upper-case hex).
std::string UriPath(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
        c == '_' || c == '.' || c == '~' || IsSubDelimiter(c) || c == '@') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

ordered_json SummaryJson(const Summary& s, bool baseline) {
  ordered_json j = {{"found", s.found},
                    {"reported", s.reported},
                    {"guarded", s.guarded},
                    {"undecided", s.undecided},
                    {"accepted", s.accepted}};
  if (baseline) j["inBaseline"] = s.unchanged;
  j["errors"] = s.errors;
  j["warnings"] = s.warnings;
  j["notes"] = s.notes;
  return j;
}

std::string ItemLabel(const ProjectItem& item) { return item.relative + " (" + item.kind + " " + item.name + ")"; }

void AppendNotes(const ReadNotes& n, std::string& text) {
  const auto list = [&](const std::vector<ItemNote>& notes) {
    for (const ItemNote& i : notes) {
      text += "  ";
      AppendShown(text, ItemLabel(*i.item) + ": " + i.what);
      text += "\n";
    }
  };
  if (n.Incomplete()) {
    text += "incomplete: " + std::to_string(n.unreadable.size()) +
            (n.unreadable.size() == 1 ? " code item could not be read; its uses are not listed\n"
                                      : " code items could not be read; their uses are not listed\n");
    list(n.unreadable);
  }
  if (!n.missing.empty()) {
    text += "items that hold no code, not read (the audit does not need them):\n";
    list(n.missing);
  }
  if (!n.caseDiffers.empty()) {
    text += "items found only with letter case ignored (as on macOS):\n";
    list(n.caseDiffers);
  }
  if (!n.unknownTags.empty()) {
    text += "tag kinds the audit does not know, read as text:";
    for (size_t i = 0; i < n.unknownTags.size(); ++i) {
      text += i ? ", " : " ";
      AppendShown(text, n.unknownTags[i]);
    }
    text += "\n";
  }
}

ordered_json NotesJson(const std::vector<ItemNote>& notes, const char* key) {
  ordered_json a = ordered_json::array();
  for (const ItemNote& n : notes) {
    ordered_json j = {{"file", n.item->relative}, {"kind", n.item->kind}, {"name", n.item->name}};
    if (key != nullptr) j[key] = n.what;
    a.push_back(std::move(j));
  }
  return a;
}

// A value as ordered_json::dump(2) writes it at a depth of `indent` spaces.
void Put(std::string& out, const ordered_json& value, size_t indent) {
  const std::string s = value.dump(2, ' ', false, ordered_json::error_handler_t::replace);
  const std::string_view text = s;
  for (size_t at = 0; at < text.size();) {
    const size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) {
      out.append(text.substr(at));
      break;
    }
    out.append(text.substr(at, nl + 1 - at)).append(indent, ' ');
    at = nl + 1;
  }
}

// A report's text is built a few pages at a time, each written at once.
class Buffered : public Report {
 protected:
  LineLength line_;  // of the item being written
  explicit Buffered(std::ostream& out) : out_(out) { text_.reserve(kChunk + 4096); }
  void FlushIfFull() {
    if (text_.size() >= kChunk) Flush();
  }
  void Flush() {
    out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    text_.clear();
  }
  static constexpr size_t kChunk = 64 * 1024;
  std::string text_;

 private:
  std::ostream& out_;
};

class TextReport final : public Buffered {
 public:
  TextReport(const ReportHead& head, std::ostream& out) : Buffered(out), head_(head) {
    text_ += "audit of ";
    AppendShown(text_, FileName(head.project.path));
    text_ += ": items " + std::to_string(head.items) + ", classes registered by the plugin " +
             std::to_string(head.classes) + "\n";
  }

  void Item(const ItemCode& item, const std::vector<Use>& uses) override {
    line_ = {};
    bool any = false;
    for (const Use& u : uses) any = any || u.Reported();
    if (!any) return;
    text_ += "\n";
    AppendShown(text_, ItemLabel(*item.item));
    text_ += "\n";
    for (const Use& u : uses) {
      if (!u.Reported()) continue;
      // "  LINE:COLUMN", padded to ten characters.
      char where[24];
      char* end = std::to_chars(where, where + 10, u.line).ptr;
      *end++ = ':';
      end = std::to_chars(end, where + sizeof where, u.column).ptr;
      const size_t length = static_cast<size_t>(end - where);
      text_.append("  ").append(where, length).append(length < 8 ? 8 - length : 1, ' ');
      text_.append(u.compiled == Compiled::Undecided ? "undecided" : LevelName(u.severity)).append(" ");
      text_.append(RuleOf(u.rule).id).append(": ");
      const Excerpt e = ExcerptOf(u, line_);
      if (e.cut && e.text.data() != FirstText(u)) text_ += "…";
      AppendShown(text_, e.text);
      if (e.cut) {
        if (e.text.data() + e.text.size() != LastText(u)) text_ += "…";
        text_ += " [line cut to characters " + std::to_string(e.startColumn) + "-" + std::to_string(e.endColumn - 1) +
                 " of " + std::to_string(e.characters) + "]";
      }
      text_.append("\n          ");
      message_.clear();
      AppendMessage(message_, u);
      AppendShown(text_, message_);
      text_.append("\n");
      if (!u.suggestion.empty()) text_.append("          suggestion: ").append(u.suggestion).append("\n");
      FlushIfFull();
    }
  }

  void End(const Summary& s) override {
    text_ += "\nuses found " + std::to_string(s.found) + ": reported " + std::to_string(s.reported) + ", guarded " +
             std::to_string(s.guarded) + ", undecided " + std::to_string(s.undecided) + ", accepted " +
             std::to_string(s.accepted);
    if (head_.baseline) text_ += ", in the baseline " + std::to_string(s.unchanged);
    text_ += "; errors " + std::to_string(s.errors) + ", warnings " + std::to_string(s.warnings) + ", notes " +
             std::to_string(s.notes) + "\n";
    AppendNotes(head_.notes, text_);
    Flush();
  }

 private:
  // Where the text of a use's line starts and ends, without indent and trailing blanks.
  static const char* FirstText(const Use& u) {
    const std::string_view line = u.item->Line(u.line);
    return line.data() + FirstNonBlank(line);
  }
  static const char* LastText(const Use& u) {
    const std::string_view line = u.item->Line(u.line);
    return line.data() + LastNonBlank(line) + 1;
  }
  const ReportHead& head_;
  std::string message_;  // of the use being written
};

const char* BaselineName(Use::Baseline b) { return b == Use::Baseline::Unchanged ? "unchanged" : "new"; }

class JsonReport final : public Buffered {
 public:
  JsonReport(const ReportHead& head, std::ostream& out) : Buffered(out), head_(head) {
    text_ += "{\n  \"project\": ";
    Put(text_, FileName(head.project.path), 2);
    text_ += ",\n  \"classesRegistered\": " + std::to_string(head.classes) + ",\n  \"items\": [";
  }

  // The item's head, then each use as it is made: an item of many uses is never one value.
  void Item(const ItemCode& item, const std::vector<Use>& found) override {
    line_ = {};
    text_ += any_ ? ",\n    {\n      \"file\": " : "\n    {\n      \"file\": ";
    any_ = true;
    Put(text_, item.item->relative, 6);
    text_ += ",\n      \"kind\": ";
    Put(text_, item.item->kind, 6);
    text_ += ",\n      \"name\": ";
    Put(text_, item.item->name, 6);
    text_ += ",\n      \"uses\": [";
    bool first = true;
    for (const Use& u : found) {
      const Excerpt e = ExcerptOf(u, line_);
      ordered_json j = {{"line", u.line},
                        {"column", u.column},
                        {"source", std::string(e.text)},
                        {"class", std::string(u.className)},
                        {"subject", u.subject},
                        {"rule", std::string(RuleOf(u.rule).id)},
                        {"finding", u.finding},
                        {"severity", LevelName(u.severity)},
                        {"compiled", CompiledName(u.compiled)}};
      if (e.cut)
        j["sourceCut"] = {{"startColumn", e.startColumn}, {"endColumn", e.endColumn}, {"characters", e.characters}};
      if (u.compiled == Compiled::Yes) j["platforms"] = u.platforms;
      j["targets"] = TargetsJson(u);
      if (u.compiled == Compiled::Undecided) j["conditions"] = u.undecided;
      if (!u.suggestion.empty()) j["suggestion"] = std::string(u.suggestion);
      if (u.accepted) {
        j["accepted"] = true;
        j["justification"] = u.justification;
      }
      if (u.baseline != Use::Baseline::None) j["baseline"] = BaselineName(u.baseline);
      j["fingerprint"] = u.fingerprint;
      text_ += first ? "\n        " : ",\n        ";
      first = false;
      Put(text_, j, 8);
      FlushIfFull();
    }
    text_ += first ? "]\n    }" : "\n      ]\n    }";
    FlushIfFull();
  }

  void End(const Summary& s) override {
    text_ += any_ ? "\n  ]" : "]";
    const ReadNotes& n = head_.notes;
    const auto member = [&](const char* key, const ordered_json& value) {
      text_.append(",\n  \"").append(key).append("\": ");
      Put(text_, value, 2);
    };
    member("summary", SummaryJson(s, head_.baseline));
    member("incomplete", n.Incomplete());
    member("unreadableItems", NotesJson(n.unreadable, "reason"));
    member("missingItems", NotesJson(n.missing, "reason"));
    member("caseIgnoredItems", NotesJson(n.caseDiffers, "note"));
    member("unknownTags", n.unknownTags);
    text_ += "\n}\n";
    Flush();
  }

 private:
  const ReportHead& head_;
  bool any_ = false;
};

ordered_json SarifRules() {
  ordered_json rules = ordered_json::array();
  for (const Rule& r : kRules) {
    rules.push_back({{"id", std::string(r.id)},
                     {"name", std::string(r.name)},
                     {"shortDescription", {{"text", std::string(r.text)}}},
                     {"helpUri", std::string(kRuleHelpPage) + "#" + std::string(r.id)},
                     {"help", {{"text", r.suggestion.empty() ? std::string(r.text) : std::string(r.suggestion)}}},
                     {"defaultConfiguration", {{"level", LevelName(r.level)}}}});
  }
  return rules;
}

// What reading found besides uses; an encrypted code item makes the run unsuccessful.
ordered_json SarifInvocation(const ReadNotes& notes) {
  ordered_json notifications = ordered_json::array();
  const auto notify = [&](const char* level, const std::string& text, const ProjectItem* item) {
    ordered_json n = {{"level", level}, {"message", {{"text", text}}}};
    if (item != nullptr && !item->fromRoot.empty())
      n["locations"] = ordered_json::array(
          {{{"physicalLocation",
             {{"artifactLocation", {{"uri", UriPath(item->fromRoot)}, {"uriBaseId", "PROJECTROOT"}}}}}}});
    notifications.push_back(std::move(n));
  };
  for (const ItemNote& n : notes.unreadable)
    notify("error", "incomplete: " + ItemLabel(*n.item) + ": " + n.what, n.item);
  for (const ItemNote& n : notes.missing) notify("note", ItemLabel(*n.item) + ": " + n.what, nullptr);
  for (const ItemNote& n : notes.caseDiffers)
    notify("note", ItemLabel(*n.item) + ": found only with letter case ignored; " + n.what, n.item);
  for (const std::string& t : notes.unknownTags)
    notify("note", "tag kind " + t + " is not known to the audit and was read as text", nullptr);
  ordered_json invocation = {{"executionSuccessful", !notes.Incomplete()}};
  if (!notifications.empty()) invocation["toolExecutionNotifications"] = std::move(notifications);
  return invocation;
}

class SarifReport final : public Buffered {
 public:
  SarifReport(const ReportHead& head, std::ostream& out) : Buffered(out) {
    const ordered_json run = {
        {"tool", {{"driver", {{"name", "plugin-host audit"}, {"rules", SarifRules()}}}}},
        {"invocations", ordered_json::array({SarifInvocation(head.notes)})},
        {"originalUriBaseIds",
         {{"PROJECTROOT",
           {{"description",
             {{"text",
               "the root folder of the audit: the git work tree that holds the project, else the project's folder, "
               "or --root"}}}}}}},
        {"columnKind", "unicodeCodePoints"}};
    text_ +=
        "{\n  \"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\",\n  \"version\": \"2.1.0\",\n"
        "  \"runs\": [\n    ";
    // The run's members but its results, then the results as they come.
    std::string members;
    Put(members, run, 4);
    members.resize(members.size() - std::string_view("\n    }").size());
    text_ += members + ",\n      \"results\": [";
  }

  void Item(const ItemCode&, const std::vector<Use>& found) override {
    line_ = {};
    for (const Use& u : found) {
      const Rule& rule = RuleOf(u.rule);
      std::string text = Message(u);
      if (!u.suggestion.empty()) text.append(". Suggestion: ").append(u.suggestion);
      // The region is the name the use starts at; its context is the line, or an excerpt of a long one.
      const Excerpt e = ExcerptOf(u, line_);
      const ordered_json region = {{"startLine", u.line}, {"startColumn", u.column}, {"endColumn", u.endColumn}};
      ordered_json context = {{"startLine", u.line}};
      if (e.cut) {
        context["startColumn"] = e.startColumn;
        context["endColumn"] = e.endColumn;
        context["snippet"] = {{"text", std::string(e.text)}};
      } else {
        context["snippet"] = {{"text", std::string(u.item->Line(u.line))}};
      }
      ordered_json r = {
          {"ruleId", std::string(rule.id)},
          {"ruleIndex", RuleIndex(u.rule)},
          {"level", LevelName(u.severity)},
          {"message", {{"text", text}}},
          {"locations",
           ordered_json::array(
               {{{"physicalLocation",
                  {{"artifactLocation", {{"uri", UriPath(u.item->item->fromRoot)}, {"uriBaseId", "PROJECTROOT"}}},
                   {"region", region},
                   {"contextRegion", std::move(context)}}}}})}};
      if (u.compiled == Compiled::Undecided) {
        r["level"] = u.severity == Severity::Note ? "note" : "warning";
        r["properties"] = {{"compiled", "undecided"}, {"conditions", u.undecided}};
      }
      r["properties"]["targets"] = TargetsJson(u);
      if (u.compiled == Compiled::Guarded)
        r["suppressions"] =
            ordered_json::array({{{"kind", "inSource"}, {"justification", "not compiled for Windows or Linux (#If)"}}});
      else if (u.accepted)
        r["suppressions"] = ordered_json::array({{{"kind", "inSource"}, {"justification", u.justification}}});
      if (u.baseline != Use::Baseline::None) r["baselineState"] = BaselineName(u.baseline);
      r["partialFingerprints"] = {{"qvzAuditUse/v1", u.fingerprint}};
      text_ += any_ ? ",\n        " : "\n        ";
      any_ = true;
      Put(text_, r, 8);
      FlushIfFull();
    }
  }

  void End(const Summary&) override {
    text_ += any_ ? "\n      ]\n    }\n  ]\n}\n" : "]\n    }\n  ]\n}\n";
    Flush();
  }

 private:
  bool any_ = false;
};

}  // namespace

void Summary::Add(const Use& u) {
  ++found;
  if (u.compiled == Compiled::Guarded) {
    ++guarded;
  } else if (u.accepted) {
    ++accepted;
  } else if (u.baseline == Use::Baseline::Unchanged) {
    ++unchanged;
  } else {
    ++(u.compiled == Compiled::Yes ? reported : undecided);
    ++(u.severity == Severity::Error ? errors : u.severity == Severity::Warning ? warnings : notes);
  }
}

std::unique_ptr<Report> StartReport(AuditFormat format, const ReportHead& head, std::ostream& out) {
  switch (format) {
    case AuditFormat::Json:
      return std::make_unique<JsonReport>(head, out);
    case AuditFormat::Sarif:
      return std::make_unique<SarifReport>(head, out);
    case AuditFormat::Text:
      break;
  }
  return std::make_unique<TextReport>(head, out);
}

void WriteNeverBuilt(const Project& project, AuditFormat format, std::ostream& out) {
  const std::string why = "a project of Type=" + project.typeValue +
                          " is never built for Windows x86-64, Linux x86-64 or Linux arm64: nothing to report";
  switch (format) {
    case AuditFormat::Text:
      out << "audit of " << FileName(project.path) << ": " << why << "\n";
      return;
    case AuditFormat::Json: {
      const ordered_json doc = {{"project", FileName(project.path)},
                                {"type", project.typeValue},
                                {"neverBuilt", why},
                                {"items", ordered_json::array()},
                                {"summary", SummaryJson(Summary{}, false)},
                                {"incomplete", false},
                                {"unreadableItems", ordered_json::array()},
                                {"missingItems", ordered_json::array()},
                                {"caseIgnoredItems", ordered_json::array()},
                                {"unknownTags", ordered_json::array()}};
      out << doc.dump(2, ' ', false, ordered_json::error_handler_t::replace) << "\n";
      return;
    }
    case AuditFormat::Sarif: {
      const ordered_json doc = {
          {"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
          {"version", "2.1.0"},
          {"runs",
           ordered_json::array(
               {{{"tool", {{"driver", {{"name", "plugin-host audit"}}}}},
                 {"invocations",
                  ordered_json::array({{{"executionSuccessful", true},
                                        {"toolExecutionNotifications",
                                         ordered_json::array({{{"level", "note"}, {"message", {{"text", why}}}}})}}})},
                 {"results", ordered_json::array()}}})}};
      out << doc.dump(2, ' ', false, ordered_json::error_handler_t::replace) << "\n";
      return;
    }
  }
}

}  // namespace qvzhost::audit
