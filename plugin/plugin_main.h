// The plugin's one export.
#pragma once

#include "bridge/host_api.h"
#include "bridge/platform.h"

// Called once by the host before anything else: starts the bridge, then
// registers the catalogue's classes for the host's version.
QVZ_EXPORT void REALPluginMain(qvz::HostResolverFunction resolver) noexcept;
