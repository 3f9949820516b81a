// Start-up of the bridge for the host that loaded the plugin.
#pragma once

#include "bridge/host_api.h"

namespace qvz {

// Keeps `resolver` as HostResolver (emptying the entry cache), learns
// HostVersion from "REALGetRBVersion" and derives ClassRecordVersion. With a
// null resolver that is all and the result is false. Otherwise reports the
// record version through "RegisterPluginVersion", reads the trace switch and
// gives true: the host is ready for the classes.
bool StartBridge(HostResolverFunction resolver) noexcept;

}  // namespace qvz
