// The #If blocks open at a line of an item file: each frame says where its current branch is
// compiled, and which targets took a branch already.
#pragma once

#include <cstdint>
#include <vector>

#include "host/audit/condition.h"

namespace qvzhost::audit {

struct IfFrame {
  Targets parent, taken, current;
  uint32_t undecided;  // the chain of undecided conditions, this frame's included
  uint32_t line;
  // Whether an undecided condition of a next branch can still matter: a target has taken no branch.
  bool Open() const { return !(And(parent, Not(taken)) == kNowhere); }
  // Takes the next branch, `c` where its condition holds (kEverywhere for #Else).
  void Take(const Targets& c) {
    current = And(parent, And(Not(taken), c));
    taken = Or(taken, c);
  }
};

class IfStack {
 public:
  bool Empty() const { return ifs_.empty(); }
  size_t Depth() const { return ifs_.size(); }
  IfFrame& Top() { return ifs_.back(); }
  const IfFrame& Top() const { return ifs_.back(); }
  void Push(const IfFrame& f) { ifs_.push_back(f); }
  void Pop() { ifs_.pop_back(); }
  // Where an #If opened now starts from: the innermost branch, else `outside` (the tags' flags).
  Targets Parent(const Targets& outside) const { return ifs_.empty() ? outside : ifs_.back().current; }

 private:
  std::vector<IfFrame> ifs_;
};

}  // namespace qvzhost::audit
