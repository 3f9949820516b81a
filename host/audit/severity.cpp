/*
 * Reads a finding's level and advice out of its wording, by testing opening words and phrases in a
 * fixed order where the first match wins. SuggestionFor tries its few special wordings first and
 * leaves the rest to the level SeverityOf gives. The phrases tie both functions to the text of the
 * findings, so a reworded finding can change level or advice.
 */
#include "host/audit/severity.h"

namespace qvzhost::audit {

namespace {

bool StartsWith(const std::string& s, std::string_view p) { return s.compare(0, p.size(), p) == 0; }

}  // namespace

Severity SeverityOf(const std::string& f) {
  if (StartsWith(f, "with ") && f.find("; otherwise ") != std::string::npos) return Severity::Warning;
  if (StartsWith(f, "raises") || StartsWith(f, "the host refuses")) return Severity::Error;
  if (StartsWith(f, "the arguments do not tell"))
    return f.find(" raises ") != std::string::npos ? Severity::Error : Severity::Warning;
  if (StartsWith(f, "returns") || f.find("does nothing") != std::string::npos ||
      f.find("never fires") != std::string::npos)
    return Severity::Warning;
  return Severity::Note;
}

std::string_view SuggestionFor(const std::string& f) {
  // Tested before the switch: this wording also starts with "raises", so it would otherwise get
  // the general advice for an Error.
  if (StartsWith(f, "raises NilObjectException: the object is Nil"))
    return "check the result for Nil before using it, or guard the code with #If TargetMacOS";
  if (StartsWith(f, "returns Nil")) return "check the result for Nil, or guard the code with #If TargetMacOS";
  if (StartsWith(f, "with ") && f.find("; otherwise ") != std::string::npos)
    return "make sure the argument is not Nil, or guard the code with #If TargetMacOS";
  switch (SeverityOf(f)) {
    case Severity::Error:
      return "guard the code with #If TargetMacOS";
    case Severity::Warning:
      // "never fires" shares the Warning level with fixed answers, but an event needs other
      // advice.
      if (f.find("never fires") != std::string::npos)
        return "do not wait for it on Windows and Linux: guard what depends on it with #If TargetMacOS";
      return "the answer is fixed on Windows and Linux: guard the code with #If TargetMacOS";
    case Severity::Note:
      break;
  }
  return {};
}

}  // namespace qvzhost::audit
