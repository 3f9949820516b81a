// The JSON report, for tools: every use of each item, reported or not, and the summary.
#include <ostream>

#include "host/audit/emitters.h"
#include "host/audit/report_json.h"
#include "host/audit/report_keys.h"
#include "host/audit/report_shared.h"

namespace qvzhost::audit {

namespace {

using nlohmann::ordered_json;

// ordered_json keeps members in the order they are added, so "inBaseline" lands between "accepted"
// and "leftOut", and is absent, not zero, when there is no baseline.
ordered_json SummaryJson(const Summary& s, bool baseline) {
  ordered_json j = {{"found", s.found},
                    {"reported", s.reported},
                    {"guarded", s.guarded},
                    {"undecided", s.undecided},
                    {"accepted", s.accepted}};
  if (baseline) j["inBaseline"] = s.unchanged;
  j["leftOut"] = s.leftOut;
  j["errors"] = s.errors;
  j["warnings"] = s.warnings;
  j["notes"] = s.notes;
  return j;
}

// Each note's item is dereferenced, so it must be set. The caller picks the member that holds the
// note's text, "reason" or "note" in this report; a null key leaves the text out.
ordered_json NotesJson(const std::vector<ItemNote>& notes, const char* key) {
  // Made as an array from the start: a default ordered_json is null, and an empty list would then
  // be written as null instead of [].
  ordered_json a = ordered_json::array();
  for (const ItemNote& n : notes) {
    ordered_json j = {{"file", n.item->relative}, {"kind", n.item->kind}, {"name", n.item->name}};
    if (key != nullptr) j[key] = n.what;
    a.push_back(std::move(j));
  }
  return a;
}

// The version of this document's layout: raised when a member changes meaning or goes, never
// for a member added.
constexpr int kJsonFormatVersion = 1;

// After "project" (the file's name): where it is and what wrote the report. An item's "file" is
// from the project's folder, its "path" from the root, as every format names it.
void Head(std::string& text, const Project& project) {
  const ordered_json head = {{"projectPath", project.fromRoot},
                             {"root", project.rootShown},
                             {"formatVersion", kJsonFormatVersion},
                             {"toolVersion", QVZ_VERSION}};
  // Each member brings its own leading comma, so the text must already hold a member of the same
  // object.
  for (const auto& [key, value] : head.items()) {
    text.append(",\n  \"").append(key).append("\": ");
    Put(text, value, 2);
  }
}

class JsonReport final : public Buffered {
 public:
  // Writes the document by hand as far as the open items array; Write adds to that array and End
  // closes it. Only a reference to the head is kept, and End reads it again, so the head must
  // outlive the report.
  JsonReport(const ReportHead& head, std::ostream& out) : Buffered(out), head_(head) {
    text_ += "{\n  \"project\": ";
    Put(text_, FileName(head.project.path), 2);
    Head(text_, head.project);
    text_ += ",\n  \"classesRegistered\": " + std::to_string(head.classes) + ",\n  \"" + keys::kItems + "\": [";
  }

  // The item's head, then each use as it is made: an item of many uses is never one value. The
  // comma before an item but the first is the writer's.
  void MakePart(const ItemCode& item, const std::vector<Use>& found, ReportPart& part) const override {
    // Only the part is written here, never text_ or any_: whether a comma is due depends on the
    // items written before, which Write alone knows.
    part.Clear();
    std::string& text = part.text;
    LineLength line;
    text += "\n    {\n      \"file\": ";
    Put(text, item.item->relative, 6);
    text += ",\n      \"path\": ";
    Put(text, item.item->fromRoot, 6);
    text += ",\n      \"kind\": ";
    Put(text, item.item->kind, 6);
    text += ",\n      \"name\": ";
    Put(text, item.item->name, 6);
    text.append(",\n      \"").append(keys::kUses).append("\": [");
    bool first = true;
    for (const Use& u : found) {
      const Excerpt e = ExcerptOf(u, line);
      // These members are in every use. Those added below appear only where they apply, so a
      // reader of the report must take a missing one as "does not apply".
      ordered_json j = {{"line", u.line},
                        {"column", u.column},
                        {"source", std::string(e.text)},
                        {"class", std::string(u.className)},
                        {"subject", u.subject},
                        {"rule", std::string(RuleOf(u.rule).id)},
                        {"finding", std::string(u.finding.View())},
                        {"severity", LevelName(ReportedLevel(u))},
                        {keys::kCompiled, CompiledName(u.compiled)}};
      if (e.cut)
        j["sourceCut"] = {{"startColumn", e.startColumn}, {"endColumn", e.endColumn}, {"characters", e.characters}};
      // "platforms" goes with a use that is compiled and "conditions" with an undecided one, so a
      // use never has both.
      if (u.compiled == Compiled::Yes) j["platforms"] = u.platforms;
      j["targets"] = TargetsJson(u);
      if (u.compiled == Compiled::Undecided) j["conditions"] = u.undecided;
      if (!SuggestionOf(u).empty()) j["suggestion"] = std::string(SuggestionOf(u));
      if (u.accepted) {
        j[keys::kAccepted] = true;
        j["justification"] = u.justification;
      }
      if (u.baseline != Use::Baseline::None) j["baseline"] = BaselineName(u.baseline);
      if (u.leftOut != Use::LeftOut::No) j["leftOut"] = LeftOutName(u.leftOut);
      j[keys::kFingerprint] = u.fingerprint;
      // The comma is put before a use, not after it, so the last one needs no special care.
      text += first ? "\n        " : ",\n        ";
      first = false;
      Put(text, j, 8);
      // Marks where this use ends. The item's head falls in the first stretch, and each later
      // stretch starts with its comma, so the stretches joined in order give the text unchanged.
      part.ends.push_back(text.size());
    }
    // With no uses the bracket closes at once, giving []. The closing text gets an end of its own:
    // three uses make four ends, no uses make one, and the last end is the size of the text.
    text += first ? "]\n    }" : "\n      ]\n    }";
    part.ends.push_back(text.size());
  }

  void Write(const ReportPart& part) override {
    // A part starts with a line break, so the comma comes right after the brace of the item
    // before. It must be added ahead of the part.
    if (any_) text_ += ',';
    any_ = true;
    Append(part);
  }

  // Closes the items array and the document, so it comes once, after the last Write. What is only
  // known when all items are done, the summary and the read notes, therefore stands at the end.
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

}  // namespace

std::unique_ptr<Report> StartJsonReport(const ReportHead& head, std::ostream& out) {
  return std::make_unique<JsonReport>(head, out);
}

void WriteJsonNeverBuilt(const Project& project, const std::string& why, std::ostream& out) {
  // Small enough to be built as one value. It has the full report's members except
  // "classesRegistered", plus "type" and "neverBuilt"; the lists are empty arrays and the counts
  // come from a default Summary, so a tool can read both documents the same way.
  ordered_json doc = {{"project", FileName(project.path)},
                      {"projectPath", project.fromRoot},
                      {"root", project.rootShown},
                      {"formatVersion", kJsonFormatVersion},
                      {"toolVersion", QVZ_VERSION},
                      {"type", project.typeValue},
                      {"neverBuilt", why},
                      {keys::kItems, ordered_json::array()},
                      {"summary", SummaryJson(Summary{}, false)},
                      {"incomplete", false},
                      {"unreadableItems", ordered_json::array()},
                      {"missingItems", ordered_json::array()},
                      {"caseIgnoredItems", ordered_json::array()},
                      {"unknownTags", ordered_json::array()}};
  out << Dump(doc);
}

}  // namespace qvzhost::audit
