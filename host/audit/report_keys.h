// The member names of the JSON report that its reader (--baseline) reads too, and the SARIF names
// that reader looks for: spelled once for the writers and the reader.
#pragma once

namespace qvzhost::audit::keys {

// The JSON report.
inline constexpr const char* kItems = "items";
inline constexpr const char* kUses = "uses";
inline constexpr const char* kCompiled = "compiled";
inline constexpr const char* kAccepted = "accepted";
inline constexpr const char* kFingerprint = "fingerprint";
inline constexpr const char* kGuarded = "guarded";  // a value of "compiled"

// SARIF.
inline constexpr const char* kRuns = "runs";
inline constexpr const char* kResults = "results";
inline constexpr const char* kSuppressions = "suppressions";
inline constexpr const char* kPartialFingerprints = "partialFingerprints";
inline constexpr const char* kUseFingerprint = "qvzAuditUse/v1";  // of partialFingerprints

}  // namespace qvzhost::audit::keys
