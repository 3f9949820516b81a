// The page the plugin package puts in the Xojo IDE's Help menu: one self-contained HTML file for
// Xojo users (no scripts, no external resources). The introduction and the class summaries are
// written here; every declaration, value and answer comes from what the loaded plugin registered
// and from calling its members (host/answers.h).
#pragma once

#include <string>

#include "host/host.h"

namespace qvzhost {

std::string HelpPage(Host& host);

}  // namespace qvzhost
