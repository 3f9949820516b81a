// The audit's configuration file, qvz-audit.json: the first found from the project's folder up to
// the root. Its keys are the options' names without "--", with the options' values:
//
//   {"format": "gcc", "min-level": "warning", "select": "QVZ1,QVZ2", "ignore": ["QVZ205"],
//    "sarif-suppressed": false, "xojo-version": "2023r3"}
//
// An option given on the command line wins over the file.
#pragma once

#include <optional>
#include <string>

namespace qvzhost::audit {

inline constexpr const char* kConfigName = "qvz-audit.json";

struct ConfigFile {
  std::string path;  // as found, for messages
  std::optional<std::string> format, minLevel, select, ignore, xojoVersion;
  std::optional<bool> sarifSuppressed;
};

// `root` absolute, `rootShown` as messages name it; `projectFromRoot` the project file's path below
// it. Throws InputError (naming the file from `rootShown`) for one that cannot be read or is not
// such an object of such keys and values.
std::optional<ConfigFile> FindConfig(const std::string& root, const std::string& rootShown,
                                     const std::string& projectFromRoot);

}  // namespace qvzhost::audit
