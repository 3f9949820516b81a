// The SARIF 2.1.0 report, for code-scanning services: the rules, then a result per use.
#include <ostream>
#include <string_view>

#include "host/audit/emitters.h"
#include "host/audit/report_json.h"
#include "host/audit/report_keys.h"
#include "host/audit/report_shared.h"

namespace qvzhost::audit {

namespace {

using nlohmann::ordered_json;

// GitHub code scanning rejects a run of more results than this.
constexpr size_t kSarifResultLimit = 25000;

// The tool: plugin-host's own version (as --version), and its public page when the build names one.
ordered_json Driver() {
  // An ordered_json keeps its members in the order they are added, so the order written here is
  // the order in the report.
  ordered_json d = {{"name", "plugin-host audit"}, {"version", QVZ_VERSION}, {"semanticVersion", QVZ_VERSION}};
  // With no address set, the member is left out altogether instead of being written empty.
  if (std::string_view(QVZ_INFORMATION_URI).size() > 0) d["informationUri"] = QVZ_INFORMATION_URI;
  return d;
}

// What a rule means and how to fix it, from the rule table: help.text and help.markdown.
std::string RuleHelp(const Rule& r, bool markdown) {
  // The markdown form opens with a bold heading, such as "**QVZ101 raises** (error): ", before the
  // rule's text; the plain form starts with the text itself.
  std::string h = markdown ? "**" + std::string(r.id) + " " + std::string(r.name) + "** (" + LevelName(r.level) +
                                 "): " + std::string(r.text)
                           : std::string(r.text);
  h.append(markdown ? "\n\n" : "\n").append(r.description);
  // Notes have no suggestion and get no "How to fix" part.
  if (!r.suggestion.empty())
    h.append(markdown ? "\n\n**How to fix:** " : "\nHow to fix: ").append(r.suggestion).append(".");
  // In markdown the backtick opened here is closed by the last append, so the two choices have to
  // change together.
  h.append(markdown ? "\n\nA reviewed use is accepted in the source: `' qvz-audit: accept "
                    : "\nA reviewed use is accepted in the source: ' qvz-audit: accept ")
      .append(r.id)
      .append(markdown ? " -- reason`." : " -- reason.");
  return h;
}

// The position in this array must equal RuleIndex, which each result cites. Leaving out or sorting
// rules here would make results point at the wrong rule.
ordered_json SarifRules() {
  ordered_json rules = ordered_json::array();
  for (const Rule& r : kRules) {
    // The JSON library reads a braced list of pairs that start with a string as an object. Hence
    // the double braces around "text": with single ones it would become an array of two strings.
    rules.push_back({{"id", std::string(r.id)},
                     {"name", std::string(r.name)},
                     {"shortDescription", {{"text", std::string(r.text)}}},
                     {"fullDescription", {{"text", std::string(r.description)}}},
                     {"help", {{"text", RuleHelp(r, false)}, {"markdown", RuleHelp(r, true)}}},
                     {"defaultConfiguration", {{"level", LevelName(r.level)}}},
                     {"properties", {{"helpPage", std::string(kRuleHelpPage) + "#" + std::string(r.id)}}}});
  }
  return rules;
}

// Code scanning wants the rules array in every run, one with no results too.
ordered_json DriverWithRules() {
  ordered_json driver = Driver();
  driver["rules"] = SarifRules();
  return driver;
}

// What reading found besides uses, and results left out past the limit; an encrypted code item
// makes the run unsuccessful.
ordered_json SarifInvocation(const ReadNotes& notes, size_t results) {
  ordered_json notifications = ordered_json::array();
  const auto notify = [&](const char* level, const std::string& text, const ProjectItem* item) {
    ordered_json n = {{"level", level}, {"message", {{"text", text}}}};
    // Without a path below the root there is nothing to put under PROJECTROOT, so the message
    // stands without a location.
    if (item != nullptr && !item->fromRoot.empty())
      n["locations"] = ordered_json::array(
          {{{"physicalLocation",
             {{"artifactLocation", {{"uri", UriPath(item->fromRoot)}, {"uriBaseId", "PROJECTROOT"}}}}}}});
    notifications.push_back(std::move(n));
  };
  for (const ItemNote& n : notes.unreadable)
    notify("error", "incomplete: " + ItemLabel(*n.item) + ": " + n.what, n.item);
  // Passes no item, so the message alone names what is missing.
  for (const ItemNote& n : notes.missing) notify("note", ItemLabel(*n.item) + ": " + n.what, nullptr);
  for (const ItemNote& n : notes.caseDiffers)
    notify("note", ItemLabel(*n.item) + ": found only with letter case ignored; " + n.what, n.item);
  for (const std::string& t : notes.unknownTags)
    notify("note", "tag kind " + t + " is not known to the audit and was read as text", nullptr);
  // Exactly 25000 results pass without a word; 25001 bring the warning. Nothing is cut from the
  // report either way.
  if (results > kSarifResultLimit)
    notify("warning",
           std::to_string(results) + " results: more than the " + std::to_string(kSarifResultLimit) +
               " a GitHub code-scanning upload takes in a run; raise --min-level or --ignore rules",
           nullptr);
  // Depends on the reading notes alone: too many results leave the run successful.
  ordered_json invocation = {{"executionSuccessful", !notes.Incomplete()}};
  if (!notifications.empty()) invocation["toolExecutionNotifications"] = std::move(notifications);
  return invocation;
}

// Writes the document as a stream, so the results are never all held as one JSON tree. The
// constructor writes everything up to the open results array, MakePart turns one item's uses into
// text, Write joins the parts, and End closes the array and the document. MakePart changes only
// the part it is given; the running count belongs to Write.
class SarifReport final : public Buffered {
 public:
  SarifReport(const ReportHead& head, std::ostream& out) : Buffered(out), head_(head) {
    ordered_json driver = DriverWithRules();
    const ordered_json run = {
        {"tool", {{"driver", std::move(driver)}}},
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
    // Put ends the object with a line break, four spaces and a brace. Cutting those six bytes
    // leaves the object open, so the results can follow as one more member. The cut must match the
    // indent passed here.
    Put(members, run, 4);
    members.resize(members.size() - std::string_view("\n    }").size());
    text_ += members + ",\n      \"" + keys::kResults + "\": [";
  }

  // The comma before an item's first result, when an earlier item had results, is the writer's.
  void MakePart(const ItemCode&, const std::vector<Use>& found, ReportPart& part) const override {
    part.Clear();
    // Local to the call, so a length remembered by a line's address is not carried over to another
    // item's text.
    LineLength line;
    for (const Use& u : found) {
      // Uses that are not reported are written only on request; the suppressions below then say
      // why each does not count.
      if (!u.Reported() && !head_.sarifSuppressed) continue;
      const Rule& rule = RuleOf(u.rule);
      std::string text = Message(u);
      if (!SuggestionOf(u).empty()) text.append(". Suggestion: ").append(SuggestionOf(u));
      // The region is the name the use starts at; its context is the line, or an excerpt of a long one.
      const Excerpt e = ExcerptOf(u, line);
      // The run declares its columns as Unicode code points, so these must count characters and
      // not bytes.
      const ordered_json region = {
          {"startLine", u.line}, {"startColumn", u.column}, {"endLine", u.line}, {"endColumn", u.endColumn}};
      ordered_json context = {{"startLine", u.line}, {"endLine", u.line}};
      // A cut snippet needs its columns to say which part of the line it shows.
      if (e.cut) {
        context["startColumn"] = e.startColumn;
        context["endColumn"] = e.endColumn;
        context["snippet"] = {{"text", std::string(e.text)}};
      } else {
        // Takes the whole line and not the excerpt's text, which lacks the indent: a context
        // region without columns stands for the full line.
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
      // Must come after the assignment above, which replaces the whole "properties" object and
      // would drop the targets. When that was skipped, the first index creates the object.
      r["properties"]["targets"] = TargetsJson(u);
      // At most one reason is given, the first that fits: a use that is both guarded and accepted
      // is shown as not compiled, without its written justification.
      if (u.compiled == Compiled::Guarded)
        r[keys::kSuppressions] =
            ordered_json::array({{{"kind", "inSource"}, {"justification", "not compiled for Windows or Linux (#If)"}}});
      else if (u.accepted)
        r[keys::kSuppressions] = ordered_json::array({{{"kind", "inSource"}, {"justification", u.justification}}});
      else if (u.leftOut != Use::LeftOut::No)
        r[keys::kSuppressions] = ordered_json::array(
            {{{"kind", "external"}, {"justification", std::string("left out: ") + LeftOutName(u.leftOut)}}});
      if (u.baseline != Use::Baseline::None) r["baselineState"] = BaselineName(u.baseline);
      // Lets a code-scanning service recognise the same result in a later run.
      r[keys::kPartialFingerprints] = {{keys::kUseFingerprint, u.fingerprint}};
      // The comma goes before every result but the part's first. Whether that one needs a comma
      // depends on earlier parts, which only Write knows.
      part.text += part.entries ? ",\n        " : "\n        ";
      ++part.entries;
      Put(part.text, r, 8);
      // The offset just past this result: Append may flush only at such ends, so it has to be
      // recorded after Put.
      part.ends.push_back(part.text.size());
    }
  }

  void Write(const ReportPart& part) override {
    // Tests the count before this part is added. For parts of 2, 0 and 3 results, only the third
    // gets a comma in front, and the count ends at 5.
    if (part.entries > 0 && results_ > 0) text_ += ',';
    results_ += part.entries;
    Append(part);
  }

  // The results, then the invocation: what reading found, and whether there were too many results.
  void End(const Summary&) override {
    // With no results the bracket closes at once and gives "[]"; otherwise it goes on a line of
    // its own.
    text_ += results_ ? "\n      ],\n      \"invocations\": " : "],\n      \"invocations\": ";
    // Comes after the results because their number is known only now.
    Put(text_, ordered_json::array({SarifInvocation(head_.notes, results_)}), 6);
    text_ += "\n    }\n  ]\n}\n";
    if (results_ > kSarifResultLimit && head_.err != nullptr)
      *head_.err << "plugin-host: the SARIF report has " << results_ << " results, more than the " << kSarifResultLimit
                 << " a GitHub code-scanning upload takes in a run\n";
    // Sends out what is left in the buffer after the last full chunk.
    Flush();
  }

 private:
  // Held by reference and read again in End, so the head must outlive the report.
  const ReportHead& head_;
  size_t results_ = 0;
};

}  // namespace

// The opening of the document is built at once, before any item is read. Both arguments are kept
// by reference and must outlive the returned report.
std::unique_ptr<Report> StartSarifReport(const ReportHead& head, std::ostream& out) {
  return std::make_unique<SarifReport>(head, out);
}

// Writes a complete document in one go, with the full rule list and an empty results array. The
// run counts as successful, and `why` appears as a note among its notifications.
void WriteSarifNeverBuilt(const Project&, const std::string& why, std::ostream& out) {
  const ordered_json doc = {
      {"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
      {"version", "2.1.0"},
      {keys::kRuns,
       ordered_json::array(
           {{{"tool", {{"driver", DriverWithRules()}}},
             {"invocations",
              ordered_json::array({{{"executionSuccessful", true},
                                    {"toolExecutionNotifications",
                                     ordered_json::array({{{"level", "note"}, {"message", {{"text", why}}}}})}}})},
             {keys::kResults, ordered_json::array()}}})}};
  out << Dump(doc);
}

}  // namespace qvzhost::audit
