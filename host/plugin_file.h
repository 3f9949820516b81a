// A plugin file checked before the loader maps it: a loader trusts the headers of what it maps,
// and a library cut short or built for another machine ends the process (SIGBUS) or gets a
// misleading message.
#pragma once

#include <optional>
#include <string>

namespace qvzhost {

// What is wrong with the file at `path` as a library for this host, in one line naming `path`;
// nothing when it is a regular file whose ELF (Linux) or PE (Windows) headers, segments and
// sections lie within it and which is built for this machine, and nothing for a file that is
// neither ELF nor PE (the loader refuses it with its own words).
std::optional<std::string> CheckPluginFile(const std::string& path);

}  // namespace qvzhost
