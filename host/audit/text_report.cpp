// The text report, for people: each reported use with its line, what it does and a suggestion.
#include <algorithm>
#include <charconv>
#include <ostream>

#include "host/audit/emitters.h"
#include "host/audit/report_shared.h"
#include "host/audit/xojo_source.h"

namespace qvzhost::audit {

namespace {

// Each group is written only when it has entries, so notes without entries add nothing after the
// totals. Item lines pass through AppendShown one at a time, with the newline added outside it.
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

class TextReport final : public Buffered {
 public:
  // Only a reference to head is kept, and MakePart and End read it later, so the head must outlive
  // the report.
  TextReport(const ReportHead& head, std::ostream& out) : Buffered(out), head_(head) {
    text_ += "audit of ";
    AppendShown(text_, FileName(head.project.path));
    // "items 1 read of 2" when some could not be read.
    text_ += ": items " + std::to_string(head.items);
    if (head.named > head.items) text_ += " read of " + std::to_string(head.named);
    text_ += ", classes registered by the plugin " + std::to_string(head.classes) + "\n";
  }

  // Room for a use's head: its place (at most 26 bytes with the padding), a level (at most 8),
  // " (undecided) ", the longest rule's id and ": ".
  static constexpr size_t kHeadRoom = 96;
  // The fixed parts take 49 bytes, which leaves a rule id 47; a longer one stops the build here
  // instead of overrunning head in MakePart.
  static_assert([] {
    for (const Rule& r : kRules)
      if (26 + 8 + 13 + r.id.size() + 2 > kHeadRoom) return false;
    return true;
  }());

  // Writes into part alone and leaves text_ untouched. An item with no reported use leaves the
  // part empty, without even its heading.
  void MakePart(const ItemCode& item, const std::vector<Use>& uses, ReportPart& part) const override {
    part.Clear();
    bool any = false;
    for (const Use& u : uses) any = any || u.Reported();
    if (!any) return;
    std::string& text = part.text;
    LineLength line;
    std::string message;  // of the use being written
    text += "\n";
    AppendShown(text, ItemLabel(*item.item));
    text += "\n";
    for (const Use& u : uses) {
      if (!u.Reported()) continue;
      // "  LINE:COLUMN", padded to ten characters, the level and the rule: made aside, appended at once.
      char head[kHeadRoom] = {' ', ' '};
      // A uint32_t has at most ten digits, so both conversions fit their ranges and the error code
      // of to_chars needs no check.
      char* end = std::to_chars(head + 2, head + 12, u.line).ptr;
      *end++ = ':';
      end = std::to_chars(end, head + 26, u.column).ptr;
      const size_t length = static_cast<size_t>(end - head) - 2;
      // length leaves out the two leading blanks: "12:5" is 4 long and gets 4 more, reaching ten
      // characters; from 8 up a single blank still separates the level.
      end = std::fill_n(end, length < 8 ? 8 - length : 1, ' ');
      const auto put = [&](std::string_view s) { end = std::copy(s.begin(), s.end(), end); };
      const std::string_view rule = RuleOf(u.rule).id;
      if (head_.colour) {
        // AppendLevel writes to text directly, so what head holds must go out first; end then
        // returns to the start and the buffer is reused for the rest.
        text.append(head, end);
        AppendLevel(text, ReportedLevel(u), head_.colour);
        end = head;
      } else {
        put(LevelName(ReportedLevel(u)));
      }
      put(u.compiled == Compiled::Undecided ? std::string_view(" (undecided) ") : std::string_view(" "));
      put(rule);
      put(": ");
      text.append(head, end);
      const Excerpt e = ExcerptOf(u, line);
      // The excerpt views the item's own line, so comparing addresses tells which side lost text,
      // and only that side gets an ellipsis.
      if (e.cut && e.text.data() != FirstText(u)) text += "…";
      AppendShown(text, e.text);
      if (e.cut) {
        if (e.text.data() + e.text.size() != LastText(u)) text += "…";
        // endColumn is one past the last character shown: 41 and 121 print as 41-120.
        text += " [line cut to characters " + std::to_string(e.startColumn) + "-" + std::to_string(e.endColumn - 1) +
                " of " + std::to_string(e.characters) + "]";
      }
      text.append("\n          ");
      message.clear();
      AppendMessage(message, u);
      AppendShown(text, message);
      text.append("\n");
      if (const std::string_view suggestion = SuggestionOf(u); !suggestion.empty())
        text.append(std::string_view("          suggestion: ")).append(suggestion) += '\n';
      // Offsets into part.text: the first stretch also covers the item heading, and skipped uses
      // add no entry.
      part.ends.push_back(text.size());
    }
  }

  // Totals come first, then the notes; Flush has to come last so that both are in the buffer.
  void End(const Summary& s) override {
    text_ += "\nuses found " + std::to_string(s.found) + ": reported " + std::to_string(s.reported) + ", guarded " +
             std::to_string(s.guarded) + ", undecided " + std::to_string(s.undecided) + ", accepted " +
             std::to_string(s.accepted);
    if (head_.baseline) text_ += ", in the baseline " + std::to_string(s.unchanged);
    if (s.leftOut > 0) text_ += ", left out " + std::to_string(s.leftOut);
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
  // One past the last character that is not blank, to match the end of an excerpt's view.
  static const char* LastText(const Use& u) {
    const std::string_view line = u.item->Line(u.line);
    return line.data() + LastNonBlank(line) + 1;
  }
  const ReportHead& head_;
};

}  // namespace

std::unique_ptr<Report> StartTextReport(const ReportHead& head, std::ostream& out) {
  return std::make_unique<TextReport>(head, out);
}

// Writes straight to out with no Report behind it, so no totals or notes follow.
void WriteTextNeverBuilt(const Project& project, const std::string& why, std::ostream& out) {
  out << "audit of " << FileName(project.path) << ": " << why << "\n";
}

}  // namespace qvzhost::audit
