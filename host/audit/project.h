// A Xojo project saved in the text format: NAME.xojo_project and the item files it names.
#pragma once

#include <string>
#include <vector>

namespace qvzhost::audit {

struct ProjectItem {
  std::string kind;      // the key: "Class", "Module", "Window", ...
  std::string name;      // first field
  std::string relative;  // the path as the project names it, '/' between folders
  std::string file;      // the path to open (see FindItemFile)
  unsigned line = 0;     // in the project file
  bool code = false;     // a .xojo_* text item that may hold code (see FindItemFile)
};

struct Project {
  std::string path;
  std::vector<ProjectItem> items;  // in the project's order
};

// Reads the project file and its item lines. Throws InputError.
Project ReadProject(const std::string& path);

// Finds the file of an item: the path as the project names it, or else percent-decoded; and
// whether it may hold code. Throws InputError naming the project line when it is missing.
void FindItemFile(const Project& project, ProjectItem& item);

}  // namespace qvzhost::audit
