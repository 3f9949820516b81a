// What "PluginRegisterClass" does: validates the record tree of a class as the host reads it
// and registers the class, or refuses it with the record and the fault.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace qvzhost::detail {

struct Registry {
  std::deque<ClassInfo> store;
  std::vector<const ClassInfo*> classes;  // in registration order
  std::vector<Refusal> refusals;
  std::optional<int32_t> reportedVersion;  // from RegisterPluginVersion

  // Registers the class `record` describes for a host at `hostVersion` (nothing: a host that
  // offers no version) and writes its instanceOffset; true when accepted.
  bool Register(uint8_t* record, const std::optional<double>& hostVersion);
  const ClassInfo* Find(std::string_view name) const;
};

}  // namespace qvzhost::detail
