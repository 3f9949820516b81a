// The audit's report formats: one row each. The command line, its help and the docs' test read the
// names from this table; a new format is one more row and one more emitter (emitters.h).
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "host/audit/rules.h"

namespace qvzhost::audit {

enum class AuditFormat : uint8_t { Text, Json, Sarif, Gcc, Github };

struct Project;
struct ReportHead;
class Report;

struct Format {
  AuditFormat format;
  std::string_view name;         // what --format takes
  std::string_view description;  // what plugin-host help audit says of it
  Severity minLevel;             // the least level reported unless --min-level says
  bool fingerprints;             // whether it shows each use's fingerprint (else only --baseline needs them)
  // A report of a project that is read; the report of a project never built for the targets.
  std::unique_ptr<Report> (*start)(const ReportHead& head, std::ostream& out);
  void (*neverBuilt)(const Project& project, const std::string& why, std::ostream& out);
};

// In AuditFormat order; the first is the default.
extern const std::array<Format, 5> kFormats;

const Format& FormatOf(AuditFormat format);
// The format named `name` (as --format gives it, exact), or null.
const Format* FindFormat(std::string_view name);
// The names in table order, joined: "text|json|sarif", or "text, json or sarif" with `last` " or ".
std::string FormatNames(std::string_view separator, std::string_view last);

}  // namespace qvzhost::audit
