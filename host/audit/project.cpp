#include "host/audit/project.h"

#include <filesystem>
#include <system_error>

#include "host/audit/file_text.h"
#include "host/audit/source.h"

namespace qvzhost::audit {

namespace {

constexpr const char* kSaveAsText =
    "save the project in the text format: File \xE2\x96\xB8 Save As \xE2\x96\xB8 Xojo Project";

// Whether the path names something; the item's file is opened once, when it is read.
bool Exists(const std::string& path) {
  std::error_code failed;
  return std::filesystem::exists(path, failed);
}

std::string Directory(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string Extension(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string e = path.substr(dot);
  for (char& c : e) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  return e;
}

std::string PercentDecoded(const std::string& s) {
  std::string out;
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::vector<std::string> Fields(std::string_view value) {
  std::vector<std::string> f;
  size_t start = 0;
  for (size_t i = 0; i <= value.size(); ++i) {
    if (i == value.size() || value[i] == ';') {
      f.emplace_back(value.substr(start, i - start));
      start = i + 1;
    }
  }
  return f;
}

}  // namespace

Project ReadProject(const std::string& path) {
  const std::shared_ptr<const FileText> file = FileText::Read(path);
  const std::string_view text = file->View();
  const std::string ext = Extension(path);
  if (ext == ".xojo_binary_project" || ext == ".rbp" || text.find('\0') != std::string::npos)
    throw InputError{path + " is a binary project: " + kSaveAsText};
  const size_t firstChar = text.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
  if (ext == ".xojo_xml_project" || ext == ".rbvcp" || (firstChar != std::string::npos && text[firstChar] == '<'))
    throw InputError{path + " is an XML project: " + kSaveAsText};
  if (auto fault = FindUtf8Fault(text))
    throw InputError{path + " line " + std::to_string(fault->line) +
                     " is not UTF-8 (an older project may be in MacRoman): open it in a current Xojo and save it "
                     "again, or convert the file to UTF-8"};

  Project project{path, {}};
  const std::string dir = Directory(path);
  bool sawKey = false;
  unsigned lineNumber = 0;
  for (std::string_view line : SplitLines(text)) {
    ++lineNumber;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    sawKey = true;
    const std::string key(line.substr(0, eq));
    const std::vector<std::string> f = Fields(line.substr(eq + 1));
    if (f.size() < 3 || f[1].empty() || EqualsNoCase(key, "Folder")) continue;  // plain settings and folders
    ProjectItem item{key, f[0], f[1], {}, lineNumber, false};
    for (char& c : item.relative) c = c == '\\' ? '/' : c;
    item.file = dir + item.relative;
    project.items.push_back(std::move(item));
  }
  if (!sawKey) throw InputError{path + " is not a Xojo project in the text format: " + kSaveAsText};
  return project;
}

void FindItemFile(const Project& project, ProjectItem& item) {
  if (!Exists(item.file)) {
    const std::string decoded = Directory(project.path) + PercentDecoded(item.relative);
    if (!Exists(decoded))
      throw InputError{project.path + " line " + std::to_string(item.line) + ": item " + item.name + " names " +
                       item.relative + ", which is missing"};
    item.file = decoded;
    item.relative = PercentDecoded(item.relative);
  }
  const std::string e = Extension(item.relative);
  item.code = e.rfind(".xojo_", 0) == 0 && e != ".xojo_image" && e != ".xojo_resources" && e != ".xojo_uistate";
}

}  // namespace qvzhost::audit
