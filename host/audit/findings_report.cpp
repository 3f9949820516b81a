#include "host/audit/findings_report.h"

#include <nlohmann/json.hpp>
#include <ostream>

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
  for (size_t i = 0; i < u.undecided.size(); ++i) s += (i ? ", " : "") + std::string("#If ") + u.undecided[i];
  return s;
}

void AppendMessage(std::string& m, const Use& u) {
  m.append(u.subject).append(": ").append(u.finding);
  if (u.compiled == Compiled::Undecided)
    m.append(" (if compiled: the audit cannot decide ").append(Conditions(u)) += ')';
  if (u.compiled == Compiled::Yes && u.platforms != "Windows and Linux") {
    const Tri other = u.platforms == "Windows" ? u.targets.linux_ : u.targets.windows;
    m.append(" (compiled on ").append(u.platforms);
    if (other == Tri::False)
      m.append(" only)");
    else
      m.append("; on ")
          .append(u.platforms == "Windows" ? "Linux" : "Windows")
          .append(" the audit cannot decide ")
          .append(Conditions(u)) += ')';
  }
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

bool Listed(const Use& u) { return u.compiled != Compiled::Guarded; }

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
  return {{"found", s.found},   {"reported", s.reported}, {"guarded", s.guarded}, {"undecided", s.undecided},
          {"errors", s.errors}, {"warnings", s.warnings}, {"notes", s.notes}};
}

}  // namespace

Summary Summarize(const std::vector<std::vector<Use>>& items) {
  Summary s;
  for (const std::vector<Use>& uses : items) {
    for (const Use& u : uses) {
      ++s.found;
      if (u.compiled == Compiled::Guarded) {
        ++s.guarded;
        continue;
      }
      ++(u.compiled == Compiled::Yes ? s.reported : s.undecided);
      ++(u.severity == Severity::Error ? s.errors : u.severity == Severity::Warning ? s.warnings : s.notes);
    }
  }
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
      text.append(u.compiled == Compiled::Undecided ? "undecided" : SeverityName(u.severity)).append(": ");
      text.append(SourceLine(u)).append("\n          ");
      AppendMessage(text, u);
      text.append("\n");
      if (!u.suggestion.empty()) text.append("          suggestion: ").append(u.suggestion).append("\n");
      if (text.size() >= kChunk) flush();
    }
  });
  const Summary s = Summarize(d.uses);
  text += "\nuses found " + std::to_string(s.found) + ": reported " + std::to_string(s.reported) + ", guarded " +
          std::to_string(s.guarded) + ", undecided " + std::to_string(s.undecided) + "; errors " +
          std::to_string(s.errors) + ", warnings " + std::to_string(s.warnings) + ", notes " + std::to_string(s.notes) +
          "\n";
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
                        {"finding", u.finding},
                        {"severity", SeverityName(u.severity)},
                        {"compiled", CompiledName(u.compiled)}};
      if (u.compiled == Compiled::Yes) j["platforms"] = std::string(u.platforms);
      if (u.compiled == Compiled::Undecided) j["conditions"] = u.undecided;
      if (!u.suggestion.empty()) j["suggestion"] = std::string(u.suggestion);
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
                            {"summary", SummaryJson(Summarize(d.uses))}};
  out << doc.dump(2, ' ', false, ordered_json::error_handler_t::replace) << "\n";
}

void WriteSarif(const AuditData& d, std::ostream& out) {
  struct Rule {
    const char* id;
    const char* text;
  };
  static constexpr Rule kRules[] = {
      {"raises", "A use that raises an exception on Windows and Linux"},
      {"fixed-answer", "A use that gives a fixed answer or does nothing on Windows and Linux"},
      {"event-never-fires", "An event handler for an event that never fires on Windows and Linux"},
      {"inert-use", "A use that works on Windows and Linux, on an inert instance"},
  };
  auto ruleOf = [](const Use& u) -> size_t {
    if (u.severity == Severity::Error) return 0;
    if (u.kind == Use::Kind::Event) return 2;
    return u.severity == Severity::Warning ? 1 : 3;
  };
  ordered_json rules = ordered_json::array();
  for (const Rule& r : kRules) rules.push_back({{"id", r.id}, {"shortDescription", {{"text", r.text}}}});
  ordered_json results = ordered_json::array();
  for (const std::vector<Use>& found : d.uses) {
    for (const Use& u : found) {
      const size_t rule = ruleOf(u);
      std::string text = Message(u);
      if (!u.suggestion.empty()) text.append(". Suggestion: ").append(u.suggestion);
      // The region is the name the use starts at; its context is the whole line.
      const ordered_json region = {{"startLine", u.line}, {"startColumn", u.column}, {"endColumn", u.endColumn}};
      const ordered_json context = {{"startLine", u.line}, {"snippet", {{"text", std::string(u.item->Line(u.line))}}}};
      ordered_json r = {
          {"ruleId", kRules[rule].id},
          {"ruleIndex", rule},
          {"level", SeverityName(u.severity)},
          {"message", {{"text", text}}},
          {"locations",
           ordered_json::array(
               {{{"physicalLocation",
                  {{"artifactLocation", {{"uri", UriPath(u.item->item->relative)}, {"uriBaseId", "PROJECTROOT"}}},
                   {"region", region},
                   {"contextRegion", context}}}}})}};
      if (u.compiled == Compiled::Undecided) {
        r["level"] = u.severity == Severity::Note ? "note" : "warning";
        r["properties"] = {{"compiled", "undecided"}, {"conditions", u.undecided}};
      }
      if (u.compiled == Compiled::Guarded)
        r["suppressions"] =
            ordered_json::array({{{"kind", "inSource"}, {"justification", "not compiled for Windows or Linux (#If)"}}});
      results.push_back(std::move(r));
    }
  }
  const ordered_json doc = {
      {"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
      {"version", "2.1.0"},
      {"runs",
       ordered_json::array({{{"tool", {{"driver", {{"name", "plugin-host audit"}, {"rules", std::move(rules)}}}}},
                             {"columnKind", "unicodeCodePoints"},
                             {"results", std::move(results)}}})}};
  out << doc.dump(2, ' ', false, ordered_json::error_handler_t::replace) << "\n";
}

}  // namespace qvzhost::audit
