/*
 * Fills a use's compile outcome from its item's line state, so item must be set before CompileUse
 * runs.
 */
#include "host/audit/use.h"

namespace qvzhost::audit {

Use BuildUse(Found found, uint32_t state) {
  Use u;
  static_cast<Found&>(u) = std::move(found);
  CompileUse(u, state);
  return u;
}

void CompileUse(Use& u, uint32_t state) {
  const CompileState& s = u.item->states[state];
  u.targets = s.targets;
  u.platforms = TargetNames(s.targets, Tri::True);
  // One sure target is enough: true for Windows and false for Linux still gives Yes.
  if (s.targets.Any(Tri::True)) {
    u.compiled = Compiled::Yes;
  } else if (s.targets.All(Tri::False)) {
    u.compiled = Compiled::Guarded;
  } else {
    u.compiled = Compiled::Undecided;
  }
  if (u.compiled != Compiled::Guarded) u.undecided = u.item->Undecided(state);
}

}  // namespace qvzhost::audit
