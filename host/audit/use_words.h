// The words of a use: what the member does, from its effects (the answers unit's plain words),
// with the rule those effects fall under.
#pragma once

#include <string>
#include <vector>

#include "host/audit/rule_choice.h"
#include "host/class_info.h"
#include "host/member_answers.h"

namespace qvzhost::audit {

// What a use does: its rule and the words shown for it.
struct Finding {
  RuleId rule = RuleId::InertObject;
  std::string words;
};

// "returns 0; read-only", or "gives no answer".
std::string Words(const std::vector<Effect>& effects);
// A handler of an event: "this event never fires on Windows and Linux".
Finding EventFinding(const std::vector<Effect>& effects);
Finding MemberFinding(const std::vector<Effect>& effects);
Finding ConstantFinding(const std::vector<Effect>& effects);

// What the overloads that fit (at least one) do, `each` their effects in the same order: their
// effects when they all do the same, else each one's signature and words.
struct Overloads {
  Finding finding;
  std::vector<Effect> effects;  // when they agree
  bool agree = true;
};
Overloads FindingFor(const std::vector<const MethodInfo*>& fit, const char* overloads,
                     std::vector<std::vector<Effect>> each);

}  // namespace qvzhost::audit
