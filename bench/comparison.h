// Pairs of benchmarks whose medians the report divides.
#pragma once

#include <string>
#include <vector>

namespace qvzbench {

enum class Goal {
  kAtMost,   // subject / floor must not exceed the target
  kAtLeast,  // floor / subject (a speed-up) must reach the target
  kReport,   // subject / floor, no target
};

struct Comparison {
  std::string group;
  std::string label;
  std::string subject;  // benchmark names
  std::string floor;
  Goal goal;
  double target;
};

std::vector<Comparison>& Comparisons();

inline void Compare(std::string group, std::string label, std::string subject, std::string floor, Goal goal,
                    double target = 0.0) {
  Comparisons().push_back({std::move(group), std::move(label), std::move(subject), std::move(floor), goal, target});
}

// Calls the plugin routine or floor through `slot`, reloaded every time the
// way a host reloads a routine from its record.
template <typename Function>
Function Reload(void* const* slot) {
  return reinterpret_cast<Function>(*static_cast<void* const volatile*>(slot));
}

}  // namespace qvzbench
