/*
 * Turns the host's version into a record version and host-specific flag values.
 */
#include "bridge/host_version.h"

namespace qvz {

double HostVersion = 0.0;
std::uint32_t ClassRecordVersion = kUnstampedRecordVersion;

std::uint32_t ClassRecordVersionFor(double hostVersion) noexcept {
  // Newest threshold first; in rising order 2013.04 would stop at 10.
  if (hostVersion >= kHost2013_04) return 13;
  if (hostVersion >= kHost2013_03) return 12;
  if (hostVersion >= kHost2013_0) return 11;
  if (hostVersion >= kHost2012_0) return 10;
  return 9;
}

std::uint32_t AdaptFlag(std::uint32_t flags, double hostVersion) noexcept {
  constexpr std::uint32_t kLegacyTest = kFlagsLegacy | kFlagLegacyExempt;
  // Needs all three legacy bits and no exempt bit: below 2020.02, 0x30A becomes 0x6, while 0x70A
  // stays.
  if (hostVersion < kHost2020_02 && (flags & kLegacyTest) == kFlagsLegacy) {
    flags = (flags & ~kFlagsLegacy) | kFlagMember;
  }
  if ((flags & kFlagObsolete) != 0) {
    flags &= ~kFlagObsolete;
    if (hostVersion >= kHost2010_029) flags |= kFlagMember;
  }
  return flags;
}

}  // namespace qvz
