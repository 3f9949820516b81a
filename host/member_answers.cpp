/*
 * Looks up members and classes in plain answer data by walking the lists in order. The pointers
 * returned lead into those lists, so they hold only while the lists live unchanged.
 */
#include "host/member_answers.h"

namespace qvzhost {

std::vector<const MemberAnswer*> ClassAnswers::Find(std::string_view name) const {
  std::vector<const MemberAnswer*> found;
  for (const auto& m : members) {
    if (EqualsNoCase(m.name, name)) found.push_back(&m);
  }
  return found;
}

std::vector<const MemberAnswer*> ClassAnswers::OfKind(MemberKind kind) const {
  std::vector<const MemberAnswer*> found;
  for (const auto& m : members) {
    if (m.kind == kind) found.push_back(&m);
  }
  return found;
}

const ClassAnswers* FindAnswers(const std::vector<ClassAnswers>& all, std::string_view className) {
  for (const auto& a : all) {
    // An entry without a class is passed over, as the name is read through `cls`.
    if (a.cls != nullptr && EqualsNoCase(a.cls->name, className)) return &a;
  }
  return nullptr;
}

}  // namespace qvzhost
