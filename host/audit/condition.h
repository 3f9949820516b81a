// Conditions of #If, #ElseIf and CompatibilityFlags, decided for each target the plugin ships for.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/audit/xojo_source.h"

namespace qvzhost::audit {

enum class Tri : uint8_t { False, True, Unknown };

Tri Not(Tri a);
Tri And(Tri a, Tri b);
Tri Or(Tri a, Tri b);

// The targets the plugin is built for, in report order: each system's targets together, Intel
// first. A target's name is its key in a report's "targets" (an interface: names are only added).
enum class Target : uint8_t { WindowsX64, WindowsArm64, LinuxX64, LinuxArm64 };
inline constexpr size_t kTargetCount = 4;
inline constexpr std::array<std::string_view, kTargetCount> kTargetNames = {"Windows x86-64", "Windows arm64",
                                                                            "Linux x86-64", "Linux arm64"};

// Whether code is compiled in a build for each target.
struct Targets {
  std::array<Tri, kTargetCount> on{Tri::True, Tri::True, Tri::True, Tri::True};
  Tri operator[](Target t) const { return on[static_cast<size_t>(t)]; }
  bool All(Tri v) const {
    for (Tri t : on)
      if (t != v) return false;
    return true;
  }
  bool Any(Tri v) const {
    for (Tri t : on)
      if (t == v) return true;
    return false;
  }
  bool operator==(const Targets&) const = default;
};
inline constexpr Targets kEverywhere{{Tri::True, Tri::True, Tri::True, Tri::True}};
inline constexpr Targets kNowhere{{Tri::False, Tri::False, Tri::False, Tri::False}};
inline constexpr Targets kUndecided{{Tri::Unknown, Tri::Unknown, Tri::Unknown, Tri::Unknown}};

Targets Not(Targets a);
Targets And(Targets a, Targets b);
Targets Or(Targets a, Targets b);

// The targets where `t` is `v`, for people, each system by its name where it is all of that
// system's targets: "Windows and Linux" for all, "Windows arm64 and Linux", "Linux x86-64";
// empty for none.
std::string TargetNames(const Targets& t, Tri v);

// Every target's name, the last two joined by `last` ("or": "Windows x86-64, ... or Linux arm64").
inline std::string TargetList(std::string_view last) {
  std::string s(kTargetNames[0]);
  for (size_t i = 1; i < kTargetCount; ++i) {
    if (i + 1 < kTargetCount) {
      s += ", ";
    } else {
      s += ' ';
      s += last;
      s += ' ';
    }
    s += kTargetNames[i];
  }
  return s;
}

// The kind of project, from its "Type=" line: it decides TargetDesktop, TargetWeb, TargetConsole
// and TargetHasGUI. Mobile projects (iOS, Android) are never built for the plugin's targets.
enum class ProjectType : uint8_t { Unknown, Desktop, Console, Web, Mobile };
ProjectType ProjectTypeFrom(std::string_view typeValue);

// What a condition is decided against.
struct ConditionContext {
  ProjectType type = ProjectType::Unknown;
  std::optional<double> xojoVersion;  // XojoVersion and RBVersion, when the user names the IDE
};

// Brackets nested deeper than this make a condition an input error, not a deep evaluation.
inline constexpr size_t kMaxConditionDepth = 256;

// The tokens of a condition (without #If and Then). Every target constant Xojo defines is decided
// for each target: the platform words, the architecture and byte-order words, the mobile words
// (false everywhere here) and, from the project type, TargetDesktop, TargetWeb, TargetConsole and
// TargetHasGUI. Not, And, Or, Xor, brackets and the comparisons combine them with three values.
// DebugBuild, project constants, XojoVersion without a version given and a condition that does
// not parse are undecided. Sets `tooDeep` (and gives kUndecided) past kMaxConditionDepth.
Targets EvaluateCondition(std::span<const XojoToken> tokens, const ConditionContext& context, bool* tooDeep = nullptr);

}  // namespace qvzhost::audit
