// Conditions of #If and #ElseIf, evaluated for the two platforms the plugin runs on.
#pragma once

#include <cstdint>
#include <span>

#include "host/audit/source.h"

namespace qvzhost::audit {

enum class Tri : uint8_t { False, True, Unknown };

Tri Not(Tri a);
Tri And(Tri a, Tri b);
Tri Or(Tri a, Tri b);

// Whether code is compiled in a Windows build and in a Linux build.
struct Targets {
  Tri windows = Tri::True;
  Tri linux_ = Tri::True;
  bool operator==(const Targets&) const = default;
};

Targets Not(Targets a);
Targets And(Targets a, Targets b);
Targets Or(Targets a, Targets b);

// The tokens of a condition (without #If and Then). TargetWindows, TargetWin32 and TargetLinux are
// true on their platform, TargetMacOS, TargetCocoa, TargetCarbon, TargetMachO, TargetMacOSClassic,
// TargetIOS and TargetAndroid false on both, True and False themselves; anything else (DebugBuild,
// TargetDesktop, TargetX86, XojoVersion >= 2019, constants of the project) is unknown, and so is a
// condition that does not parse.
Targets EvaluateCondition(std::span<const Token> tokens);

}  // namespace qvzhost::audit
