/*
 * Keeps one table row per report format, with its name, its defaults and the two functions that
 * write it. The lookups search that table, and StartReport and WriteNeverBuilt call through the
 * row found. Summary, apart from the formats, sorts uses into counters one at a time and adds
 * whole tallies together.
 */
#include "host/audit/findings_report.h"

#include <ostream>

#include "host/audit/condition.h"
#include "host/audit/emitters.h"
#include "host/audit/report_formats.h"

namespace qvzhost::audit {

// Row order matters: FormatOf falls back to the first row, and FormatNames lists the names in this
// order.
const std::array<Format, 5> kFormats{{
    {AuditFormat::Text, "text", "for people (the default)", Severity::Note, false, StartTextReport,
     WriteTextNeverBuilt},
    {AuditFormat::Json, "json", "for tools: every use, reported or not", Severity::Note, true, StartJsonReport,
     WriteJsonNeverBuilt},
    // Each result of a code-scanning service is an alert: notes are left out unless asked for.
    {AuditFormat::Sarif, "sarif", "SARIF 2.1.0, for code-scanning services (warnings and errors unless --min-level)",
     Severity::Warning, true, StartSarifReport, WriteSarifNeverBuilt},
    {AuditFormat::Gcc, "gcc", "FILE:LINE:COLUMN: LEVEL: MESSAGE [QVZnnn], for editors and problem matchers",
     Severity::Note, false, StartGccReport, WriteGccNeverBuilt},
    {AuditFormat::Github, "github", "GitHub Actions workflow commands: annotations in the run's log", Severity::Note,
     false, StartGithubReport, WriteGithubNeverBuilt},
}};

const Format& FormatOf(AuditFormat format) {
  for (const Format& f : kFormats)
    if (f.format == format) return f;
  return kFormats[0];
}

// The name must match exactly, letter case included; null when no row has it.
const Format* FindFormat(std::string_view name) {
  for (const Format& f : kFormats)
    if (f.name == name) return &f;
  return nullptr;
}

// `last` stands before the final name only: with ", " and " or " the result is "text, json, sarif,
// gcc or github".
std::string FormatNames(std::string_view separator, std::string_view last) {
  std::string s;
  for (size_t i = 0; i < kFormats.size(); ++i) {
    if (i > 0) s += i + 1 == kFormats.size() ? last : separator;
    s += kFormats[i].name;
  }
  return s;
}

// The first test that holds takes the use, so the six outcomes add up to `found`: a use both
// guarded and accepted counts as guarded.
void Summary::Add(const Use& u) {
  ++found;
  if (u.leftOut != Use::LeftOut::No) {
    ++leftOut;
  } else if (u.compiled == Compiled::Guarded) {
    ++guarded;
  } else if (u.accepted) {
    ++accepted;
  } else if (u.baseline == Use::Baseline::Unchanged) {
    ++unchanged;
  } else {
    ++(u.compiled == Compiled::Yes ? reported : undecided);
    // Undecided uses get a level too, so errors, warnings and notes add up to reported plus
    // undecided.
    const Severity level = ReportedLevel(u);
    ++(level == Severity::Error ? errors : level == Severity::Warning ? warnings : notes);
  }
}

// A counter added to Summary must be added here as well, or joined tallies lose it.
Summary& Summary::operator+=(const Summary& s) {
  found += s.found;
  reported += s.reported;
  guarded += s.guarded;
  undecided += s.undecided;
  accepted += s.accepted;
  unchanged += s.unchanged;
  leftOut += s.leftOut;
  errors += s.errors;
  warnings += s.warnings;
  notes += s.notes;
  return *this;
}

std::unique_ptr<Report> StartReport(AuditFormat format, const ReportHead& head, std::ostream& out) {
  return FormatOf(format).start(head, out);
}

void WriteNeverBuilt(const Project& project, AuditFormat format, std::ostream& out) {
  const std::string why =
      "a project of Type=" + project.typeValue + " is never built for " + TargetList("or") + ": nothing to report";
  FormatOf(format).neverBuilt(project, why, out);
}

}  // namespace qvzhost::audit
