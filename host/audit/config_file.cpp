/*
 * Looks for the configuration file nearest to the project and reads it into a ConfigFile.
 * FindConfig climbs from the project's folder to the root and hands the first file found to Parse,
 * so files at two levels are not merged. Parse gets one path to open and another for its messages.
 * It checks keys and JSON types but leaves the texts as written, and a key not in the file stays
 * an empty optional.
 */
#include "host/audit/config_file.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "host/audit/file_text.h"
#include "host/audit/xojo_source.h"

namespace qvzhost::audit {

namespace {

namespace fs = std::filesystem;

// Through char8_t, so that the bytes are taken as UTF-8 on Windows too, not in the system's code
// page.
fs::path PathOf(std::string_view utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }
std::string TextOf(const fs::path& p) {
  const std::u8string s = p.generic_u8string();
  return std::string(s.begin(), s.end());
}

// A configuration is a few lines: a larger file is none.
constexpr size_t kMaxConfig = 64 * 1024;

// `file` to read, `path` to name it by.
ConfigFile Parse(const std::string& file_path, const std::string& path) {
  std::shared_ptr<const FileText> file;
  try {
    file = FileText::Read(file_path);
  } catch (const InputError&) {
    // Thrown anew so that the message names the path as shown, not the one opened.
    throw InputError{"cannot read " + path};
  }
  const std::string_view text = file->View();
  if (text.size() > kMaxConfig)
    throw InputError{path + " is larger than " + std::to_string(kMaxConfig / 1024) + " KiB: not a configuration"};
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object())
    throw InputError{path + " is not a JSON object of the audit's options (\"min-level\": \"warning\", ...)"};
  ConfigFile c;
  c.path = path;
  for (const auto& item : j.items()) {
    // Named, not bound: a lambda may not capture a structured binding before C++20 in clang 14.
    const std::string& key = item.key();
    const nlohmann::json& value = item.value();
    // Both forms of a list end as one text: ["QVZ1", "QVZ2"] becomes "QVZ1,QVZ2". An empty array
    // gives an empty text, which still counts as set.
    const auto text_of = [&](std::optional<std::string>& out, bool list) {
      if (value.is_string()) {
        out = value.get<std::string>();
      } else if (list && value.is_array()) {
        std::string joined;
        for (const auto& v : value) {
          if (!v.is_string()) throw InputError{path + ": \"" + key + "\" takes rule ids as strings"};
          if (!joined.empty()) joined += ',';
          joined += v.get<std::string>();
        }
        out = joined;
      } else {
        throw InputError{path + ": \"" + key + "\" takes " + (list ? "a string or an array of strings" : "a string")};
      }
    };
    if (key == "format")
      text_of(c.format, false);
    else if (key == "min-level")
      text_of(c.minLevel, false);
    else if (key == "select")
      text_of(c.select, true);
    else if (key == "ignore")
      text_of(c.ignore, true);
    else if (key == "xojo-version")
      text_of(c.xojoVersion, false);
    else if (key == "sarif-suppressed" && value.is_boolean())
      c.sarifSuppressed = value.get<bool>();
    else if (key == "sarif-suppressed")
      throw InputError{path + ": \"sarif-suppressed\" takes true or false"};
    else
      throw InputError{path + ": unknown key \"" + key +
                       "\" (format, min-level, select, ignore, sarif-suppressed, xojo-version)"};
  }
  return c;
}

}  // namespace

std::optional<ConfigFile> FindConfig(const std::string& root, const std::string& rootShown,
                                     const std::string& projectFromRoot) {
  const fs::path top = PathOf(root);
  fs::path dir = (top / PathOf(projectFromRoot)).parent_path();
  for (;;) {
    const fs::path candidate = dir / kConfigName;
    std::error_code failed;
    // Looks at the link itself, so a dangling one counts as found and fails in Parse, instead of a
    // file further up being taken silently.
    if (fs::exists(fs::symlink_status(candidate, failed))) {
      const std::string below = TextOf(candidate.lexically_relative(top));
      return Parse(TextOf(candidate), rootShown + (rootShown.empty() || rootShown.back() == '/' ? "" : "/") + below);
    }
    // Tested after the look, so the root's own folder is searched too. The last test ends the
    // climb at the top of the file system, where a folder is its own parent and the loop would not
    // end.
    if (dir == top || dir.lexically_relative(top).empty() || dir == dir.parent_path()) return std::nullopt;
    dir = dir.parent_path();
  }
}

}  // namespace qvzhost::audit
