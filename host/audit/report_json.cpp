/*
 * Serialises JSON values with two-space indents for the report writers, replacing invalid UTF-8
 * where dump would otherwise throw.
 */
#include "host/audit/report_json.h"

#include "host/audit/report_shared.h"

namespace qvzhost::audit {

using nlohmann::ordered_json;

void Put(std::string& out, const ordered_json& value, size_t indent) {
  const std::string s = value.dump(2, ' ', false, ordered_json::error_handler_t::replace);
  const std::string_view text = s;
  for (size_t at = 0; at < text.size();) {
    const size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) {
      out.append(text.substr(at));
      break;
    }
    // The indent follows each line break, so the first line gets none. Breaks inside strings are
    // escaped by dump, so only layout is shifted.
    out.append(text.substr(at, nl + 1 - at)).append(indent, ' ');
    at = nl + 1;
  }
}

ordered_json TargetsJson(const Use& u) {
  ordered_json j = ordered_json::object();
  for (size_t i = 0; i < kTargetCount; ++i) j[std::string(kTargetNames[i])] = TriName(u.targets.on[i]);
  return j;
}

std::string Dump(const ordered_json& doc) {
  return doc.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace qvzhost::audit
