// The github format: GitHub Actions workflow commands, one per reported use, which the run's log
// shows as annotations on the file and line:
//   ::warning file=src/App.xojo_code,line=12,col=5,endColumn=11,title=QVZ203 does-nothing::MESSAGE
#include <ostream>

#include "host/audit/emitters.h"
#include "host/audit/report_shared.h"

namespace qvzhost::audit {

namespace {

// A severity that is neither error nor warning becomes "notice", the lowest of the three commands
// used here.
const char* CommandOf(Severity s) {
  return s == Severity::Error ? "error" : s == Severity::Warning ? "warning" : "notice";
}

// Turns each reported use into one command line of its item's part; End adds a line for each
// unreadable item. MakePart writes only to the part it is given and leaves the report's own buffer
// alone, so several threads can run it at once.
class GithubReport final : public Buffered {
 public:
  GithubReport(const ReportHead& head, std::ostream& out) : Buffered(out), head_(head) {}

  void MakePart(const ItemCode& item, const std::vector<Use>& uses, ReportPart& part) const override {
    part.Clear();
    std::string& text = part.text;
    for (const Use& u : uses) {
      if (!u.Reported()) continue;
      const Rule& rule = RuleOf(u.rule);
      text.append("::").append(CommandOf(ReportedLevel(u))).append(" file=");
      // The last argument is true for property values and false for message text: a comma or colon
      // inside a property would be taken for the command's own syntax.
      AppendWorkflowText(text, item.item->fromRoot, true);
      text.append(",line=").append(std::to_string(u.line));
      text.append(",col=").append(std::to_string(u.column));
      text.append(",endColumn=").append(std::to_string(u.endColumn));
      text.append(",title=");
      AppendWorkflowText(text, std::string(rule.id) + " " + std::string(rule.name), true);
      text.append("::");
      std::string m = Message(u);
      if (!SuggestionOf(u).empty()) m.append(". Suggestion: ").append(SuggestionOf(u));
      AppendWorkflowText(text, m, false);
      text += '\n';
      // Taken after the newline, so each end falls between two whole commands.
      part.ends.push_back(text.size());
    }
  }

  void End(const Summary&) override {
    for (const ItemNote& n : head_.notes.unreadable) {
      // No line or column is given, as the error concerns the whole item.
      text_.append("::error file=");
      AppendWorkflowText(text_, n.item->fromRoot, true);
      text_.append(",title=incomplete::");
      AppendWorkflowText(text_, ItemLabel(*n.item) + ": " + n.what + ": the report is incomplete", false);
      text_ += '\n';
    }
    Flush();
  }

 private:
  // Held by reference and read in End, so the head must outlive the report.
  const ReportHead& head_;
};

}  // namespace

std::unique_ptr<Report> StartGithubReport(const ReportHead& head, std::ostream& out) {
  return std::make_unique<GithubReport>(head, out);
}

// Writes its single notice straight to `out`, with no report object or summary.
void WriteGithubNeverBuilt(const Project& project, const std::string& why, std::ostream& out) {
  std::string line = "::notice file=";
  AppendWorkflowText(line, project.fromRoot, true);
  line += "::";
  AppendWorkflowText(line, why, false);
  out << line << "\n";
}

}  // namespace qvzhost::audit
