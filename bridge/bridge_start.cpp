/*
 * Runs the start-up handshake in dependency order: the resolver first, then host version, record
 * version, version report and trace switch.
 */
#include "bridge/bridge_start.h"

#include "bridge/debug_trace.h"
#include "bridge/host_version.h"

namespace qvz {

bool StartBridge(HostResolverFunction resolver) noexcept {
  HostResolver = resolver;
  ResetHostEntryCache();  // cached entries belong to the previous resolver
  if (auto getVersion = DirectHostEntry<HostEntry::REALGetRBVersion>()) HostVersion = getVersion();
  // Without a version entry HostVersion keeps its earlier value; the initial 0.0 gives 9.
  ClassRecordVersion = ClassRecordVersionFor(HostVersion);
  if (resolver == nullptr) return false;
  if (auto registerVersion = DirectHostEntry<HostEntry::RegisterPluginVersion>()) {
    registerVersion(static_cast<std::int32_t>(ClassRecordVersion));
  }
  PluginCommonInit();
  return true;
}

}  // namespace qvz
