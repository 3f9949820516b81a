/*
 * Turns a member's effects into a Finding, pairing the rule chosen for them with a phrase; the
 * phrases take their effect wording from Words, so an empty list reads the same in each.
 */
#include "host/audit/use_words.h"

#include <algorithm>

namespace qvzhost::audit {

std::string Words(const std::vector<Effect>& effects) {
  return effects.empty() ? "gives no answer" : PlainWords(effects);
}

Finding EventFinding(const std::vector<Effect>& effects) {
  return {RuleFor(effects), "this event " + Words(effects) + " on Windows and Linux"};
}

Finding MemberFinding(const std::vector<Effect>& effects) { return {RuleFor(effects), Words(effects)}; }

Finding ConstantFinding(const std::vector<Effect>& effects) {
  return {RuleFor(effects), "is " + Words(effects) + ", as on every platform"};
}

Overloads FindingFor(const std::vector<const MethodInfo*>& fit, const char* overloads,
                     std::vector<std::vector<Effect>> each) {
  // When all effects are equal, one finding stands for every overload. Braces are evaluated left
  // to right, so each[0] is read for the rule and words before std::move empties it.
  if (std::all_of(each.begin(), each.end(), [&](const std::vector<Effect>& a) { return a == each[0]; }))
    return {{RuleFor(each[0]), Words(each[0])}, std::move(each[0]), true};
  std::string words = "the arguments do not tell which of " + std::to_string(fit.size()) + " " + overloads + ": ";
  for (size_t k = 0; k < fit.size(); ++k)
    words += (k ? "; " : "") + XojoParameters(fit[k]->declaration) + " " + Words(each[k]);
  return {{RuleForOverloads(each), std::move(words)}, {}, false};
}

}  // namespace qvzhost::audit
