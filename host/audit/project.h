// A Xojo or Real Studio project saved in the text format: its project file and the item files it
// names, all below one root folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/audit/condition.h"
#include "host/audit/file_text.h"

namespace qvzhost::audit {

struct ProjectItem {
  std::string kind;          // the key: "Class", "Module", "Window", ...
  std::string name;          // first field
  std::string named;         // the path as the project line names it
  std::string relative;      // the path of the file found, from the project's folder, '/' between folders
  std::string file;          // the path to open (see FindItemFile)
  std::string fromRoot;      // the path below the project's root, '/' between folders
  unsigned line = 0;         // in the project file
  bool code = false;         // an item that may hold code: it must be there
  bool text = false;         // read when it is there: code items, menus, toolbars
  bool found = false;        // FindItemFile found its file
  bool outside = false;      // an item that holds no code, named outside the root: not looked at
  bool caseDiffers = false;  // found only when letter case is ignored
  // A block of an XML project: the project's file, and the block's bytes in it.
  std::shared_ptr<const FileText> source;
  uint32_t blockBegin = 0, blockEnd = 0;
  // The file FindItemFile opened to find it, taken by the first ReadItem: the file read is the
  // one looked at. Null where it was found by its path only.
  mutable std::shared_ptr<Descriptor> opened;
  // The project's folder it was opened below, to open it again the same way (null: by its path).
  std::shared_ptr<const Descriptor> openedBelow;
};

struct Project {
  std::string path;
  std::string folder;     // of the project file: absolute, symbolic links resolved (empty: not yet)
  std::string root;       // absolute, symbolic links resolved, without a final '/'
  std::string rootShown;  // as --root gave it, else `root`
  std::string fromRoot;   // the project file's path below the root, '/' between folders
  std::string typeValue;  // of the "Type=" line, as written
  ProjectType type = ProjectType::Unknown;
  std::vector<ProjectItem> items;  // in the project's order, each file once
  // `folder`, opened through no symbolic link when ReadProject resolved it (null: not opened).
  std::shared_ptr<const Descriptor> folderOpened;
};

// Reads the project file and its item lines. The format is told by the content: a text or XML
// project is read whatever its extension; a binary one is an InputError saying to save it in the
// text format. `root` is the folder nothing may be read outside of; by default the top of the git
// work tree that holds the project, else the project's folder. Throws InputError.
Project ReadProject(const std::string& path, const std::optional<std::string>& root = std::nullopt);

// Finds the file of an item below the project's root: the path as the project names it, or else
// percent-decoded, or else with letter case ignored (projects saved on macOS). Throws InputError,
// naming the project line, for a path that leads outside the root (whether it exists or not) and
// for a missing item that may hold code; a missing item of another kind is left not found. A text
// item found below the project's folder through no link is left open in `item.opened` for ReadItem.
void FindItemFile(const Project& project, ProjectItem& item);

// The path of an item's file from the directory the command runs in ("../src/App.xojo_code"), as
// editors and problem matchers open it; the path from the root when that cannot be made.
std::string PathFromHere(const Project& project, const ProjectItem& item);

// Why an item's bytes cannot be read as code (an encrypted or binary item), or null.
const char* UnreadableItem(std::string_view text);
// Whether an item's bytes are in the XML format.
bool IsXmlItem(std::string_view text);

}  // namespace qvzhost::audit
