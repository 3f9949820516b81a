// The host's version, the record version derived from it and the flag rule.
#pragma once

#include <cstdint>

#include "bridge/class_records.h"

namespace qvz {

// Set at start-up, read afterwards.
extern double HostVersion;
extern std::uint32_t ClassRecordVersion;

// Host version thresholds of the bridge.
inline constexpr double kHost2010_029 = 2010.029;
inline constexpr double kHost2012_0 = 2012.0;
inline constexpr double kHost2013_0 = 2013.0;
inline constexpr double kHost2013_03 = 2013.03;
inline constexpr double kHost2013_04 = 2013.04;
inline constexpr double kHost2020_02 = 2020.02;

// Record version the plugin speaks to a host of `hostVersion` (9 to 13).
std::uint32_t ClassRecordVersionFor(double hostVersion) noexcept;

// Flag value `flags` as a host of `hostVersion` understands it: below 2020.02
// the legacy bits become kFlagMember unless kFlagLegacyExempt is set; the
// obsolete bit is dropped, and from 2010.029 on replaced by kFlagMember.
std::uint32_t AdaptFlag(std::uint32_t flags, double hostVersion) noexcept;

}  // namespace qvz
