// What the JSON and SARIF emitters share.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "host/audit/uses.h"

namespace qvzhost::audit {

// A value as ordered_json::dump(2) writes it at a depth of `indent` spaces.
void Put(std::string& out, const nlohmann::ordered_json& value, size_t indent);

// Whether a use is compiled for each target: {"Windows x86-64": "yes", ...}.
nlohmann::ordered_json TargetsJson(const Use& u);

// A whole document as both write one.
std::string Dump(const nlohmann::ordered_json& doc);

}  // namespace qvzhost::audit
