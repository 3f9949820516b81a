#include "host/audit/project.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "host/audit/file_text.h"
#include "host/audit/xml_document.h"
#include "host/audit/xml_item.h"
#include "host/audit/xojo_source.h"

namespace qvzhost::audit {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSaveAsText =
    "save the project in the text format: File \xE2\x96\xB8 Save As \xE2\x96\xB8 Xojo Project";

// Paths are UTF-8 text in the project file, on the command line and in reports. On Windows a
// std::string given to std::filesystem is read in another code page, so every conversion between
// the two goes through char8_t; on Linux these change nothing.
fs::path PathOf(std::string_view utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }
std::string TextOf(const fs::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}
std::string GenericTextOf(const fs::path& p) {
  const std::u8string s = p.generic_u8string();
  return std::string(s.begin(), s.end());
}

bool Exists(const fs::path& path) {
  std::error_code failed;
  // The error code form does not throw, so a path that cannot be examined, for example for lack of
  // permission, counts as not there.
  return fs::exists(path, failed);
}

std::string Directory(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  // The final separator is kept so that a name can be appended directly; a bare file name gives an
  // empty string, which callers turn into ".".
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string Extension(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  // A dot in a folder name is no extension: "v1.2/App" has its dot before the slash and gives an
  // empty string.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string e = path.substr(dot);
  for (char& c : e) c = AsciiLower(c);
  return e;
}

// "%2B" and "%2b" alike; a '%' without two hex digits after it stays as it is.
std::string PercentDecoded(const std::string& s) {
  std::string out;
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < s.size(); ++i) {
    // Decoding is a single pass, as the output is not looked at again: "%252B" becomes "%2B", not
    // "+".
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The same file named twice is one item, where it is first named.
void DropSecondNamings(std::vector<ProjectItem>& items) {
  std::vector<uint32_t> order(items.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return items[a].relative < items[b].relative; });
  std::vector<char> second(items.size(), 0);
  for (size_t k = 1; k < order.size(); ++k)
    if (items[order[k]].relative == items[order[k - 1]].relative) second[order[k]] = 1;
  size_t kept = 0;
  for (size_t i = 0; i < items.size(); ++i)
    if (!second[i]) {
      if (kept != i) items[kept] = std::move(items[i]);
      ++kept;
    }
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(kept), items.end());
}

// Items that hold code, and text items that cannot but are read when they are there; any other
// item (pictures, sounds, image sets, resources) is never read.
bool CodeExtension(const std::string& e) {
  static constexpr std::string_view kCode[] = {
      ".xojo_code",     ".xojo_window",     ".xojo_binary_code", ".rbbas",         ".rbfrm",
      ".xojo_xml_code", ".xojo_xml_window", ".rbbas_binary",     ".xojo_xml_menu", ".xojo_xml_toolbar"};
  return std::find(std::begin(kCode), std::end(kCode), e) != std::end(kCode);
}
bool TextExtension(const std::string& e) {
  if (CodeExtension(e)) return true;
  static constexpr std::string_view kText[] = {".xojo_menu", ".xojo_toolbar", ".rbmnu", ".rbtbar"};
  return std::find(std::begin(kText), std::end(kText), e) != std::end(kText);
}

// Whether `path` (absolute, normal) lies below `root`.
bool Below(const fs::path& path, const fs::path& root) {
  // Whole path components are compared, not characters, so /a/bc is not below /a/b. A path equal
  // to the root counts as below it.
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a root written with a final separator
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

// The nearest folder at or above `dir` that holds ".git", or nothing.
std::optional<fs::path> GitTop(fs::path dir) {
  for (;;) {
    // A plain file named ".git" counts too, as Git worktrees and submodules have one instead of a
    // folder.
    if (Exists(dir / ".git")) return dir;
    // The file system's root is its own parent, so without this stop the loop would not end.
    if (!dir.has_relative_path()) return std::nullopt;
    dir = dir.parent_path();
  }
}

// The real path of `at` (absolute, a real path already) followed by `relative`: only the parts
// of `relative` are looked at.
fs::path RealPathBelow(fs::path at, const fs::path& relative) {
  std::error_code failed;
  std::vector<fs::path> parts;  // still to walk, the next last
  for (auto it = relative.end(); it != relative.begin();) parts.push_back(*--it);
  for (int links = 0; !parts.empty();) {
    const fs::path part = std::move(parts.back());
    parts.pop_back();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      at = at.parent_path();
      continue;
    }
    fs::path next = at / part;
    if (!fs::is_symlink(fs::symlink_status(next, failed))) {
      at = std::move(next);
      continue;
    }
    if (++links > 40) return {};
    const fs::path target = fs::read_symlink(next, failed);
    if (failed) {
      at = std::move(next);
      continue;
    }
    if (target.has_root_path()) at = target.root_path();
    const fs::path rest = target.relative_path();
    for (auto it = rest.end(); it != rest.begin();) parts.push_back(*--it);
  }
  return at;
}

// The real path of `p`, absolute: each symbolic link on the way replaced by where it points, a
// link whose target is missing too (it leads there, whether the target exists or not), and ".."
// taken after them. Empty for links that loop: where they lead cannot be told.
fs::path RealPath(const fs::path& p) {
  std::error_code failed;
  const fs::path start = fs::absolute(p, failed);
  if (failed) return p.lexically_normal();
  return RealPathBelow(start.root_path(), start.relative_path());
}

// The content tells the format: key=value lines, "#tag" lines, the binary and XML formats.
enum class Format { Text, Binary, Xml };
Format FormatOf(std::string_view text) {
  if (text.substr(0, 4) == "RbBF") return Format::Binary;
  if (LooksLikeXml(text)) return Format::Xml;
  return Format::Text;
}

}  // namespace

const char* UnreadableItem(std::string_view text) {
  return FormatOf(text) == Format::Binary ? "encrypted: its code cannot be read" : nullptr;
}

bool IsXmlItem(std::string_view text) { return FormatOf(text) == Format::Xml; }

Project ReadProject(const std::string& path, const std::optional<std::string>& root) {
  const std::shared_ptr<const FileText> file = FileText::Read(path);
  const std::string_view text = file->View();
  const Format format = FormatOf(text);
  // A file with a NUL byte is none of the text formats.
  if (format == Format::Binary || (format == Format::Text && text.find('\0') != std::string_view::npos))
    throw InputError{path + " is a binary project: " + kSaveAsText};
  if (format == Format::Text) {
    if (auto fault = FindUtf8Fault(text))
      throw InputError{path + " line " + std::to_string(fault->line) +
                       " is not UTF-8 (an older project may be in MacRoman): open it in a current Xojo and save it "
                       "again, or convert the file to UTF-8"};
  }

  Project project;
  project.path = path;
  const fs::path dir = RealPath(PathOf(Directory(path).empty() ? "." : Directory(path)));
  project.folder = TextOf(dir);
  if (root) {
    std::error_code failed;
    if (!fs::is_directory(PathOf(*root), failed)) throw InputError{"--root " + *root + " is not a folder"};
    project.root = TextOf(RealPath(PathOf(*root)));
    project.rootShown = *root;
    if (!Below(dir, PathOf(project.root)))
      throw InputError{path + " lies outside the root " + project.root + " given with --root"};
  } else {
    project.root = TextOf(GitTop(dir).value_or(dir));
  }
  while (project.root.size() > 1 && project.root.back() == '/') project.root.pop_back();
  if (project.rootShown.empty()) project.rootShown = project.root;
  project.fromRoot =
      GenericTextOf((dir / PathOf(path.substr(path.find_last_of("/\\") + 1))).lexically_relative(PathOf(project.root)));
#ifndef _WIN32
  // Items are opened below the folder as it was when resolved: a link put on its way since is refused.
  if (project.folder.size() > 1 && project.folder[0] == '/') {
    const int fd = OpenWithoutLinks(AT_FDCWD, project.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) project.folderOpened = std::make_shared<const Descriptor>(fd);
  }
#endif
  if (format == Format::Xml) {
    ReadXmlProjectItems(project, file);
    return project;
  }

  bool sawKey = false;
  unsigned lineNumber = 0;
  const std::vector<std::string_view> lines = SplitLines(text);
  project.items.reserve(std::min<size_t>(lines.size(), 1 << 16));  // most lines name an item
  for (std::string_view line : lines) {
    ++lineNumber;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    const std::string_view key = line.substr(0, eq);
    if (key.find_first_of(" \t#<") != std::string_view::npos) continue;  // no key=value line
    sawKey = true;
    const std::string_view value = line.substr(eq + 1);
    if (EqualsNoCase(key, "Type")) {
      project.typeValue = std::string(value);
      project.type = ProjectTypeFrom(value);
    }
    // Item lines are "Kind=Name;path;&hID;&hParent;false"; a setting may hold ";" too.
    const size_t nameEnd = value.find(';');
    const size_t pathEnd = nameEnd == value.npos ? value.npos : value.find(';', nameEnd + 1);
    if (pathEnd == value.npos) continue;
    const std::string_view named = value.substr(nameEnd + 1, pathEnd - nameEnd - 1);
    const std::string_view id = value.substr(pathEnd + 1, value.find(';', pathEnd + 1) - pathEnd - 1);
    if (named.empty() || id.size() < 3 || !EqualsNoCase(id.substr(0, 2), "&h") || EqualsNoCase(key, "Folder")) continue;
    ProjectItem& item = project.items.emplace_back();
    item.kind = std::string(key);
    item.name = std::string(value.substr(0, nameEnd));
    item.relative = std::string(named);
    item.line = lineNumber;
    for (char& c : item.relative) c = c == '\\' ? '/' : c;
    item.named = item.relative;
    const std::string e = Extension(item.relative);
    item.code = CodeExtension(e) && !EqualsNoCase(key, "Database");  // a database item is binary data
    item.text = TextExtension(e);
  }
  if (!sawKey) throw InputError{path + " is not a Xojo project in the text format: " + kSaveAsText};
  DropSecondNamings(project.items);
  return project;
}

namespace {

// `relative` below `dir`, each folder and the file matched with letter case ignored where the
// exact name is not there. Gives the path found, or nothing.
std::optional<fs::path> FindIgnoringCase(const fs::path& dir, const fs::path& relative) {
  fs::path at = dir;
  for (const fs::path& part : relative) {
    if (part.empty() || part == ".") continue;
    if (part == ".." || Exists(at / part)) {
      at /= part;
      continue;
    }
    std::error_code failed;
    fs::directory_iterator it(at, failed), end;
    std::optional<fs::path> match;
    for (; !failed && it != end; it.increment(failed)) {
      const std::string name = TextOf(it->path().filename());
      if (EqualsNoCase(name, TextOf(part)) && (!match || name < TextOf(match->filename()))) match = it->path();
    }
    if (!match) return std::nullopt;
    at = *match;
  }
  return at;
}

#ifndef _WIN32
// Whether `s` is parts with one '/' between them, none "." or "..", and no NUL.
bool PlainParts(std::string_view s) {
  if (s.find('\0') != s.npos) return false;
  for (size_t start = 0; start <= s.size();) {
    const size_t end = std::min(s.find('/', start), s.size());
    const std::string_view part = s.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

// An item's path the general path would take as it is where that is there: plain parts, no
// backslash, and plain parts percent-decoded too (a decoded spelling that leads elsewhere is refused
// even where the file of the literal name is there).
bool PlainRelative(const std::string& s) {
  if (s.find('\\') != s.npos || !PlainParts(s)) return false;
  return s.find('%') == s.npos || PlainParts(PercentDecoded(s));
}

// An absolute path as RealPath gives it: "/", or "/" and plain parts.
bool RealPathText(std::string_view s) { return s == "/" || (s.size() > 1 && s[0] == '/' && PlainParts(s.substr(1))); }

// FindItemFile for the common case, with plain string work and no more than one system call for
// each part of the item's path: a path of plain parts, none a symbolic link, in a project folder
// below the root. A text item in a file of its own is opened, below the project's folder through no
// link, and kept open for ReadItem; any other is looked at with lstat. False, having changed
// nothing, for anything else (a link, a missing part, a file that cannot be opened); the general
// path then decides.
bool FindPlainItemFile(const Project& project, ProjectItem& item) {
  const std::string& folder = project.folder;
  const std::string& root = project.root;
  if (!PlainRelative(item.relative) || !RealPathText(folder) || !RealPathText(root)) return false;
  // The folder's path below the root, with a final '/' (empty: the root itself).
  std::string_view below;
  if (root == "/") {
    below = std::string_view(folder).substr(1);
  } else if (folder.compare(0, root.size(), root) == 0 &&
             (folder.size() == root.size() || folder[root.size()] == '/')) {
    below = std::string_view(folder).substr(std::min(folder.size(), root.size() + 1));
  } else {
    return false;
  }
  // The project's folder as the user named it, for `file`: the general path gives it in the generic
  // form, which differs where it has "//" or a backslash.
  const size_t slash = project.path.find_last_of("/\\");
  const std::string_view given =
      slash == std::string::npos ? std::string_view() : std::string_view(project.path).substr(0, slash + 1);
  if (given.find('\\') != given.npos || given.find("//") != given.npos) return false;

  if (item.text && item.source == nullptr && project.folderOpened != nullptr) {
    const int fd =
        OpenWithoutLinks(project.folderOpened->Get(), item.relative.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    item.opened = std::make_shared<Descriptor>(fd);
    item.openedBelow = project.folderOpened;
  } else {
    std::string path;
    path.reserve(folder.size() + 1 + item.relative.size());
    if (folder != "/") path = folder;
    path += '/';
    const size_t first = path.size();
    path += item.relative;
    // Each folder on the way and the file: there, and no symbolic link.
    for (size_t end = first;; ++end) {
      end = std::min(path.find('/', end), path.size());
      const bool last = end == path.size();
      if (!last) path[end] = '\0';
      struct stat st {};
      const bool plain = lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode);
      if (!last) path[end] = '/';
      if (!plain) return false;  // missing, a link, not to be looked at: the general path tells
      if (last) break;
    }
  }
  item.file.reserve(given.size() + item.relative.size());
  item.file.assign(given).append(item.relative);
  item.fromRoot.reserve(below.size() + 1 + item.relative.size());
  item.fromRoot.assign(below);
  if (!below.empty()) item.fromRoot += '/';
  item.fromRoot += item.relative;
  item.found = true;
  return true;
}
#endif

}  // namespace

void FindItemFile(const Project& project, ProjectItem& item) {
#ifndef _WIN32
  if (FindPlainItemFile(project, item)) return;
#endif
  // The messages are made only for a fault: an audit looks for every item.
  const auto where = [&] {
    return project.path + " line " + std::to_string(item.line) + ": item " + item.name + " names " + item.relative;
  };
  const fs::path root = PathOf(project.root);
  const fs::path given = PathOf(Directory(project.path));  // as the user named the project, for messages
  // The project's folder, resolved once by ReadProject; an item's own path is resolved below it.
  const fs::path dir =
      project.folder.empty() ? RealPath(given.empty() ? fs::path(".") : given) : PathOf(project.folder);
  const auto outside = [&] {
    return where() + ", which lies outside the root " + project.rootShown +
           " (nothing outside it is read; --root DIR widens it)";
  };
  std::vector<std::string> spellings{item.relative};
  const std::string decoded = PercentDecoded(item.relative);
  if (decoded != item.relative) spellings.push_back(decoded);
  // Where a path leads is checked before anything of it is looked at, and again on the real path.
  for (const std::string& spelling : spellings) {
    if (spelling.find('\0') != std::string::npos) throw InputError{where() + ", a path with a NUL byte"};
    const fs::path named = PathOf(spelling);
    if (named.is_absolute() || named.has_root_name() || !Below((dir / named).lexically_normal(), root)) {
      if (item.text) throw InputError{outside()};
      item.outside = true;  // never read, and not looked for
      return;
    }
  }
  for (const std::string& spelling : spellings) {
    std::optional<fs::path> rel;  // below the project's folder
    if (Exists(dir / PathOf(spelling))) {
      rel = PathOf(spelling);
    } else if (auto match = FindIgnoringCase(dir, PathOf(spelling))) {
      rel = match->lexically_relative(dir);
      item.caseDiffers = true;
    }
    if (!rel) continue;
    const fs::path real = dir.is_absolute() ? RealPathBelow(dir, *rel) : RealPath(dir / *rel);
    if (!Below(real, root)) {
      if (item.text) throw InputError{outside()};
      item.outside = true;
      return;
    }
    item.file = GenericTextOf(given / *rel);
    item.fromRoot = GenericTextOf(real.lexically_relative(root));
    item.relative = GenericTextOf(*rel);
    item.found = true;
    return;
  }
  if (item.code) throw InputError{where() + ", which is missing"};
}

std::string PathFromHere(const Project& project, const ProjectItem& item) {
  std::error_code failed;
  const fs::path here = fs::current_path(failed);
  if (failed) return item.fromRoot;
  const fs::path file = PathOf(project.root) / PathOf(item.fromRoot);
  const fs::path relative = file.lexically_relative(RealPath(here));
  return relative.empty() ? item.fromRoot : GenericTextOf(relative);
}

}  // namespace qvzhost::audit
