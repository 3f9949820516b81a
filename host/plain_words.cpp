// The plain words of an effect, for Xojo users: the audit's findings and the Help page read them.
#include <string>
#include <vector>

#include "host/member_answers.h"

namespace qvzhost {

namespace {

std::string RaisesText(const RaisedException& e) {
  return "raises " + e.className + (e.message ? ": " + *e.message : "");
}

std::string JoinNames(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    out += i == 0 ? "" : i + 1 == names.size() ? " and " : ", ";
    out += names[i];
  }
  return out;
}

}  // namespace

std::string PlainWords(const Effect& e) {
  std::string base;
  switch (e.kind) {
    case Effect::Kind::Raises:
      base = e.exception ? RaisesText(*e.exception) : "raises";
      break;
    case Effect::Kind::Refused:
      base = (e.constructor ? "the host refuses it: " : "the host refuses the call: ") + e.value;
      break;
    case Effect::Kind::Returns:
      base = "returns " + e.value;
      break;
    case Effect::Kind::DoesNothing:
      base = "does nothing";
      break;
    case Effect::Kind::ReadOnly:
      base = "read-only";
      break;
    case Effect::Kind::AssignIgnored:
      base = "assigning it does nothing";
      break;
    case Effect::Kind::KeepsAssigned:
      base = "keeps what is assigned (" + e.value + " at first)";
      break;
    case Effect::Kind::SetsNil:
      base = "sets " + JoinNames(e.arguments) + " to Nil";
      break;
    case Effect::Kind::Creates:
      base = "creates the object";
      break;
    case Effect::Kind::GivesNil:
      base = "gives Nil";
      break;
    case Effect::Kind::NeverFires:
      base = "never fires";
      break;
    case Effect::Kind::Value:
      base = e.value;
      break;
  }
  switch (e.when) {
    case Effect::When::Always:
      return base;
    case Effect::When::NilArguments:
      return "with " + (e.arguments.empty() ? std::string("Nil arguments") : JoinNames(e.arguments) + " Nil") + ", " +
             base;
    case Effect::When::Otherwise:
      return "otherwise " + base;
    case Effect::When::HandleSet:
      return "called on an object whose Handle is not 0, " + base;
    case Effect::When::Assigned:
      return "once assigned, " + base;
  }
  return base;
}

std::string PlainWords(const std::vector<Effect>& effects) {
  std::string words;
  for (const Effect& e : effects) words += (words.empty() ? "" : "; ") + PlainWords(e);
  return words;
}

}  // namespace qvzhost
