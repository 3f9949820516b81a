#include "host/audit/findings_report.h"

#include <nlohmann/json.hpp>
#include <ostream>

#include "host/audit/audit.h"

namespace qvzhost::audit {

namespace {

using nlohmann::ordered_json;

const char* SeverityName(Severity s) {
  switch (s) {
    case Severity::Error:
      return "error";
    case Severity::Warning:
      return "warning";
    case Severity::Note:
      return "note";
  }
  return "note";
}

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

std::string_view Trimmed(std::string_view s) {
  const size_t a = FirstNonBlank(s);
  if (a == std::string_view::npos) return {};
  const size_t b = LastNonBlank(s);
  return s.substr(a, b - a + 1);
}

// The line of a use, without its indent.
std::string_view SourceLine(const Use& u) { return Trimmed(u.item->Line(u.line)); }
std::string Source(const Use& u) { return std::string(SourceLine(u)); }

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

bool Listed(const Use& u) { return u.Reported(); }

// Each item with its uses.
template <typename F>
void ForEachItem(const AuditData& d, F&& f) {
  for (size_t i = 0; i < d.items.size(); ++i) f(d.items[i], d.uses[i]);
}

std::string UriPath(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

ordered_json SummaryJson(const Summary& s) {
  return {{"found", s.found},       {"reported", s.reported}, {"guarded", s.guarded},   {"undecided", s.undecided},
          {"accepted", s.accepted}, {"errors", s.errors},     {"warnings", s.warnings}, {"notes", s.notes}};
}

std::string ItemLabel(const ProjectItem& item) { return item.relative + " (" + item.kind + " " + item.name + ")"; }

void AppendNotes(const ReadNotes& n, std::string& text) {
  if (n.Incomplete()) {
    text += "incomplete: " + std::to_string(n.unreadable.size()) +
            (n.unreadable.size() == 1 ? " code item could not be read; its uses are not listed\n"
                                      : " code items could not be read; their uses are not listed\n");
    for (const ItemNote& i : n.unreadable) text += "  " + ItemLabel(*i.item) + ": " + i.what + "\n";
  }
  if (!n.missing.empty()) {
    text += "items that hold no code, not read (the audit does not need them):\n";
    for (const ItemNote& i : n.missing) text += "  " + ItemLabel(*i.item) + ": " + i.what + "\n";
  }
  if (!n.caseDiffers.empty()) {
    text += "items found only with letter case ignored (as on macOS):\n";
    for (const ItemNote& i : n.caseDiffers) text += "  " + ItemLabel(*i.item) + ": " + i.what + "\n";
  }
  if (!n.unknownTags.empty()) {
    text += "tag kinds the audit does not know, read as text:";
    for (size_t i = 0; i < n.unknownTags.size(); ++i) text += (i ? ", " : " ") + n.unknownTags[i];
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

Summary Summarize(const std::vector<std::vector<Use>>& items) {
  Summary s;
  for (const std::vector<Use>& uses : items)
    for (const Use& u : uses) s.Add(u);
  return s;
}

void WriteText(const AuditData& d, std::ostream& out) {
  // Built a few pages at a time, each written at once.
  constexpr size_t kChunk = 64 * 1024;
  std::string text = "audit of " + FileName(d.project.path) + ": items " + std::to_string(d.items.size()) +
                     ", classes registered by the plugin " + std::to_string(d.classes) + "\n";
  text.reserve(kChunk + 4096);
  const auto flush = [&] {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    text.clear();
  };
  ForEachItem(d, [&](const ItemCode& item, const std::vector<Use>& uses) {
    bool any = false;
    for (const Use& u : uses) any = any || Listed(u);
    if (!any) return;
    text.append("\n").append(item.item->relative).append(" (").append(item.item->kind).append(" ");
    text.append(item.item->name).append(")\n");
    for (const Use& u : uses) {
      if (!Listed(u)) continue;
      const size_t start = text.size();
      text.append("  ").append(std::to_string(u.line)).append(":").append(std::to_string(u.column));
      const size_t where = text.size() - start - 2;
      text.append(where < 8 ? 8 - where : 1, ' ');
      text.append(u.compiled == Compiled::Undecided ? "undecided" : SeverityName(u.severity)).append(" ");
      text.append(RuleOf(u.rule).id).append(": ");
      text.append(SourceLine(u)).append("\n          ");
      AppendMessage(text, u);
      text.append("\n");
      if (!u.suggestion.empty()) text.append("          suggestion: ").append(u.suggestion).append("\n");
      if (text.size() >= kChunk) flush();
    }
  });
  const Summary s = Summarize(d.uses);
  text += "\nuses found " + std::to_string(s.found) + ": reported " + std::to_string(s.reported) + ", guarded " +
          std::to_string(s.guarded) + ", undecided " + std::to_string(s.undecided) + ", accepted " +
          std::to_string(s.accepted) + "; errors " + std::to_string(s.errors) + ", warnings " +
          std::to_string(s.warnings) + ", notes " + std::to_string(s.notes) + "\n";
  AppendNotes(d.notes, text);
  flush();
}

void WriteJson(const AuditData& d, std::ostream& out) {
  ordered_json items = ordered_json::array();
  ForEachItem(d, [&](const ItemCode& item, const std::vector<Use>& found) {
    ordered_json uses = ordered_json::array();
    for (const Use& u : found) {
      ordered_json j = {{"line", u.line},
                        {"column", u.column},
                        {"source", Source(u)},
                        {"class", std::string(u.className)},
                        {"subject", u.subject},
                        {"rule", std::string(RuleOf(u.rule).id)},
                        {"finding", u.finding},
                        {"severity", SeverityName(u.severity)},
                        {"compiled", CompiledName(u.compiled)}};
      if (u.compiled == Compiled::Yes) j["platforms"] = u.platforms;
      j["targets"] = TargetsJson(u);
      if (u.compiled == Compiled::Undecided) j["conditions"] = u.undecided;
      if (!u.suggestion.empty()) j["suggestion"] = std::string(u.suggestion);
      if (u.accepted) {
        j["accepted"] = true;
        j["justification"] = u.justification;
      }
      uses.push_back(std::move(j));
    }
    items.push_back({{"file", item.item->relative},
                     {"kind", item.item->kind},
                     {"name", item.item->name},
                     {"uses", std::move(uses)}});
  });
  const ordered_json doc = {{"project", FileName(d.project.path)},
                            {"classesRegistered", d.classes},
                            {"items", std::move(items)},
                            {"summary", SummaryJson(Summarize(d.uses))},
                            {"incomplete", d.notes.Incomplete()},
                            {"unreadableItems", NotesJson(d.notes.unreadable, "reason")},
                            {"missingItems", NotesJson(d.notes.missing, "reason")},
                            {"caseIgnoredItems", NotesJson(d.notes.caseDiffers, "note")},
                            {"unknownTags", d.notes.unknownTags}};
  out << doc.dump(2, ' ', false, ordered_json::error_handler_t::replace) << "\n";
}

void WriteSarif(const AuditData& d, std::ostream& out) {
  ordered_json rules = ordered_json::array();
  for (const Rule& r : kRules) {
    rules.push_back({{"id", std::string(r.id)},
                     {"name", std::string(r.name)},
                     {"shortDescription", {{"text", std::string(r.text)}}},
                     {"helpUri", std::string(kRuleHelpPage) + "#" + std::string(r.id)},
                     {"help", {{"text", r.suggestion.empty() ? std::string(r.text) : std::string(r.suggestion)}}},
                     {"defaultConfiguration", {{"level", SeverityName(r.level)}}}});
  }
  ordered_json results = ordered_json::array();
  for (const std::vector<Use>& found : d.uses) {
    for (const Use& u : found) {
      const Rule& rule = RuleOf(u.rule);
      std::string text = Message(u);
      if (!u.suggestion.empty()) text.append(". Suggestion: ").append(u.suggestion);
      // The region is the name the use starts at; its context is the whole line.
      const ordered_json region = {{"startLine", u.line}, {"startColumn", u.column}, {"endColumn", u.endColumn}};
      const ordered_json context = {{"startLine", u.line}, {"snippet", {{"text", std::string(u.item->Line(u.line))}}}};
      ordered_json r = {
          {"ruleId", std::string(rule.id)},
          {"ruleIndex", RuleIndex(u.rule)},
          {"level", SeverityName(u.severity)},
          {"message", {{"text", text}}},
          {"locations",
           ordered_json::array(
               {{{"physicalLocation",
                  {{"artifactLocation", {{"uri", UriPath(u.item->item->fromRoot)}, {"uriBaseId", "PROJECTROOT"}}},
                   {"region", region},
                   {"contextRegion", context}}}}})}};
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
      results.push_back(std::move(r));
    }
  }
  // What reading found besides uses; an encrypted code item makes the run unsuccessful.
  ordered_json notifications = ordered_json::array();
  const auto notify = [&](const char* level, const std::string& text, const ProjectItem* item) {
    ordered_json n = {{"level", level}, {"message", {{"text", text}}}};
    if (item != nullptr && !item->fromRoot.empty())
      n["locations"] = ordered_json::array(
          {{{"physicalLocation",
             {{"artifactLocation", {{"uri", UriPath(item->fromRoot)}, {"uriBaseId", "PROJECTROOT"}}}}}}});
    notifications.push_back(std::move(n));
  };
  for (const ItemNote& n : d.notes.unreadable)
    notify("error", "incomplete: " + ItemLabel(*n.item) + ": " + n.what, n.item);
  for (const ItemNote& n : d.notes.missing) notify("note", ItemLabel(*n.item) + ": " + n.what, nullptr);
  for (const ItemNote& n : d.notes.caseDiffers)
    notify("note", ItemLabel(*n.item) + ": found only with letter case ignored; " + n.what, n.item);
  for (const std::string& t : d.notes.unknownTags)
    notify("note", "tag kind " + t + " is not known to the audit and was read as text", nullptr);
  ordered_json invocation = {{"executionSuccessful", !d.notes.Incomplete()}};
  if (!notifications.empty()) invocation["toolExecutionNotifications"] = std::move(notifications);
  const ordered_json doc = {
      {"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
      {"version", "2.1.0"},
      {"runs",
       ordered_json::array({{{"tool", {{"driver", {{"name", "plugin-host audit"}, {"rules", std::move(rules)}}}}},
                             {"invocations", ordered_json::array({std::move(invocation)})},
                             {"originalUriBaseIds",
                              {{"PROJECTROOT",
                                {{"description",
                                  {{"text",
                                    "the root folder of the audit: the git work tree that holds the project, else the "
                                    "project's folder, or --root"}}}}}}},
                             {"columnKind", "unicodeCodePoints"},
                             {"results", std::move(results)}}})}};
  out << doc.dump(2, ' ', false, ordered_json::error_handler_t::replace) << "\n";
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
                                {"items", ordered_json::array()}};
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
