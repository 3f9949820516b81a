// The SARIF 2.1.0 report, for code-scanning services: the rules, then a result per use.
#include <ostream>

#include "host/audit/emitters.h"
#include "host/audit/report_json.h"
#include "host/audit/report_keys.h"
#include "host/audit/report_shared.h"

namespace qvzhost::audit {

namespace {

using nlohmann::ordered_json;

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
    text_ += "{\n  \"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\",\n  \"version\": \"2.1.0\",\n  \"" +
             std::string(keys::kRuns) + "\": [\n    ";
    // The run's members but its results, then the results as they come.
    std::string members;
    Put(members, run, 4);
    members.resize(members.size() - std::string_view("\n    }").size());
    text_ += members + ",\n      \"" + keys::kResults + "\": [";
  }

  void Item(const ItemCode&, const std::vector<Use>& found) override {
    line_ = {};
    for (const Use& u : found) {
      const Rule& rule = RuleOf(u.rule);
      std::string text = Message(u);
      if (!SuggestionOf(u).empty()) text.append(". Suggestion: ").append(SuggestionOf(u));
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
          {"level", LevelName(ReportedLevel(u))},
          {"message", {{"text", text}}},
          {"locations",
           ordered_json::array(
               {{{"physicalLocation",
                  {{"artifactLocation", {{"uri", UriPath(u.item->item->fromRoot)}, {"uriBaseId", "PROJECTROOT"}}},
                   {"region", region},
                   {"contextRegion", std::move(context)}}}}})}};
      if (u.compiled == Compiled::Undecided) {
        r["properties"] = {{"compiled", "undecided"}, {"conditions", u.undecided}};
      }
      r["properties"]["targets"] = TargetsJson(u);
      if (u.compiled == Compiled::Guarded)
        r[keys::kSuppressions] =
            ordered_json::array({{{"kind", "inSource"}, {"justification", "not compiled for Windows or Linux (#If)"}}});
      else if (u.accepted)
        r[keys::kSuppressions] = ordered_json::array({{{"kind", "inSource"}, {"justification", u.justification}}});
      if (u.baseline != Use::Baseline::None) r["baselineState"] = BaselineName(u.baseline);
      r[keys::kPartialFingerprints] = {{keys::kUseFingerprint, u.fingerprint}};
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

std::unique_ptr<Report> StartSarifReport(const ReportHead& head, std::ostream& out) {
  return std::make_unique<SarifReport>(head, out);
}

void WriteSarifNeverBuilt(const Project&, const std::string& why, std::ostream& out) {
  const ordered_json doc = {
      {"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
      {"version", "2.1.0"},
      {keys::kRuns,
       ordered_json::array(
           {{{"tool", {{"driver", {{"name", "plugin-host audit"}}}}},
             {"invocations",
              ordered_json::array({{{"executionSuccessful", true},
                                    {"toolExecutionNotifications",
                                     ordered_json::array({{{"level", "note"}, {"message", {{"text", why}}}}})}}})},
             {keys::kResults, ordered_json::array()}}})}};
  out << Dump(doc);
}

}  // namespace qvzhost::audit
