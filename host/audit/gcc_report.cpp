// The gcc format, for editors and make-style problem matchers: one line per reported use,
// "FILE:LINE:COLUMN: LEVEL: MESSAGE [QVZnnn]", FILE from the directory the command runs in.
#include <ostream>

#include "host/audit/emitters.h"
#include "host/audit/report_shared.h"

namespace qvzhost::audit {

namespace {

class GccReport final : public Buffered {
 public:
  GccReport(const ReportHead& head, std::ostream& out) : Buffered(out), head_(head) {}

  void MakePart(const ItemCode& item, const std::vector<Use>& uses, ReportPart& part) const override {
    part.Clear();
    std::string& text = part.text;
    std::string file;
    for (const Use& u : uses) {
      if (!u.Reported()) continue;
      if (file.empty()) AppendShown(file, PathFromHere(head_.project, *item.item));
      text.append(file).append(":").append(std::to_string(u.line)).append(":").append(std::to_string(u.column));
      text.append(": ");
      AppendLevel(text, ReportedLevel(u), head_.colour);
      text.append(": ");
      AppendShown(text, Message(u));
      text.append(" [").append(RuleOf(u.rule).id).append("]\n");
      part.ends.push_back(text.size());
    }
  }

  // An item that could not be read makes the report incomplete: a line says so, at the item.
  void End(const Summary&) override {
    for (const ItemNote& n : head_.notes.unreadable) {
      AppendShown(text_, PathFromHere(head_.project, *n.item));
      text_ += ":1:1: error: incomplete: ";
      AppendShown(text_, ItemLabel(*n.item) + ": " + n.what);
      text_ += "\n";
    }
    Flush();
  }

 private:
  const ReportHead& head_;
};

}  // namespace

std::unique_ptr<Report> StartGccReport(const ReportHead& head, std::ostream& out) {
  return std::make_unique<GccReport>(head, out);
}

void WriteGccNeverBuilt(const Project& project, const std::string& why, std::ostream& out) {
  std::string line;
  AppendShown(line, project.path);  // as given: from the directory the command runs in
  out << line << ":1:1: note: " << why << "\n";
}

}  // namespace qvzhost::audit
