// What an item declares of itself that the uses in other items depend on, read once per item and
// kept without its text.
#pragma once

#include <string>
#include <vector>

#include "host/audit/scanner.h"

namespace qvzhost::audit {

struct ItemDeclarations {
  std::string name;                   // the item's, as the project names it
  std::string kind;                   // the project's key: "Class", "Module", "Window", ...
  std::vector<std::string> inherits;  // the classes named on its "Inherits" lines
  bool constructor = false;           // it has a Constructor of its own
  // A module's properties that name a type, in file order: "name As [New] Type" gives {name, Type}.
  struct Property {
    std::string name, type;
  };
  std::vector<Property> moduleProperties;
};

// Reads what `item` declares; any thread, before the project's tables are built.
ItemDeclarations ReadDeclarations(const ItemCode& item);

}  // namespace qvzhost::audit
