// The composition root: the only unit that knows both the bridge and the catalogue.
#include "plugin/plugin_main.h"

#include "bridge/bridge_start.h"
#include "bridge/host_version.h"
#include "catalogue/catalogue.h"

void REALPluginMain(qvz::HostResolverFunction resolver) noexcept {
  if (qvz::StartBridge(resolver)) qvz::catalogue::RegisterClasses(qvz::HostVersion);
}
