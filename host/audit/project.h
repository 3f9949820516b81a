// A Xojo project saved in the text format: NAME.xojo_project and the item files it names.
#pragma once

#include <string>
#include <vector>

namespace qvzhost::audit {

struct ProjectItem {
  std::string kind;      // the key: "Class", "Module", "Window", ...
  std::string name;      // first field
  std::string relative;  // the path as the project names it, '/' between folders
  std::string file;      // the path to open
  unsigned line = 0;     // in the project file
  bool code = false;     // a .xojo_* text item that may hold code
};

struct Project {
  std::string path;
  std::vector<ProjectItem> items;  // in the project's order
};

// Reads the project file and checks every item file is there. Throws InputError.
Project ReadProject(const std::string& path);

}  // namespace qvzhost::audit
