/*
 * Reduces what a member does to a single rule. For one list of effects, a raise on Nil arguments
 * wins wherever it stands; otherwise the first effect alone decides, so the list's order matters.
 * For several overloads, one that raises or is refused is enough to choose the error rule.
 */
#include "host/audit/rule_choice.h"

#include <algorithm>

namespace qvzhost::audit {

RuleId RuleFor(const std::vector<Effect>& effects) {
  if (effects.empty()) return RuleId::InertObject;
  // Creates followed by Raises for NilArguments gives RaisesForNil here, where the first effect
  // alone would give InertObject.
  for (const Effect& e : effects)
    if (e.when == Effect::When::NilArguments && e.kind == Effect::Kind::Raises) return RuleId::RaisesForNil;
  switch (effects.front().kind) {
    case Effect::Kind::Raises:
      return RuleId::Raises;
    case Effect::Kind::Refused:
      return RuleId::HostRefuses;
    case Effect::Kind::Returns:
      return effects.front().nil ? RuleId::ReturnsNil : RuleId::FixedAnswer;
    case Effect::Kind::DoesNothing:
    case Effect::Kind::ReadOnly:
    case Effect::Kind::AssignIgnored:
    case Effect::Kind::SetsNil:
      return RuleId::DoesNothing;
    case Effect::Kind::NeverFires:
      return RuleId::NeverFires;
    case Effect::Kind::Value:
      return RuleId::Constant;
    case Effect::Kind::KeepsAssigned:
    case Effect::Kind::Creates:
    case Effect::Kind::GivesNil:
      return RuleId::InertObject;
  }
  return RuleId::InertObject;
}

// With no overloads, or only empty effect lists, the result is OverloadsFixed.
RuleId RuleForOverloads(const std::vector<std::vector<Effect>>& each) {
  const bool raises = std::any_of(each.begin(), each.end(), [](const std::vector<Effect>& effects) {
    return std::any_of(effects.begin(), effects.end(), [](const Effect& e) {
      return e.kind == Effect::Kind::Raises || e.kind == Effect::Kind::Refused;
    });
  });
  return raises ? RuleId::OverloadRaises : RuleId::OverloadsFixed;
}

}  // namespace qvzhost::audit
