/*
 * Formats exceptions and properties as text, and tests ancestry along the superclass links.
 */
#include "host/class_info.h"

namespace qvzhost {

std::string RaisedException::ToString() const {
  return className + ": " + (message ? *message : std::string("(no message)")) + " (error number " +
         std::to_string(errorNumber) + ")";
}

std::string PropertyInfo::Notation() const { return name + " As " + type.name; }

bool ClassInfo::IsA(std::string_view className) const {
  // Starts at the class itself, so a class is its own IsA, in any letter case.
  for (const ClassInfo* c = this; c != nullptr; c = c->superclass) {
    if (EqualsNoCase(c->name, className)) return true;
  }
  return false;
}

}  // namespace qvzhost
