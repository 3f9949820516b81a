// Which rule a use falls under, decided from what the member does (its effects), never from the
// words shown for it.
#pragma once

#include <vector>

#include "host/audit/rules.h"
#include "host/member_answers.h"

namespace qvzhost::audit {

// The rule of a call, property use or constructor whose effects are these.
RuleId RuleFor(const std::vector<Effect>& effects);
// The rule of a call whose arguments fit several overloads that do different things.
RuleId RuleForOverloads(const std::vector<std::vector<Effect>>& each);

}  // namespace qvzhost::audit
