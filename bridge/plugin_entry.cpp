/*
 * Runs the plugin's start-up: it stores the host's resolver, asks the host for its version,
 * derives the record version from that and registers the catalogue's classes in order. HostVersion
 * and ClassRecordVersion are the shared state. Both must be set before registration begins,
 * because each class record is adapted and stamped from them just before the host receives it.
 */
#include "bridge/plugin_entry.h"

#include <cstdlib>

#include "bridge/debug_trace.h"
#include "catalogue/catalogue.h"

namespace qvz {

double HostVersion = 0.0;
std::uint32_t ClassRecordVersion = kUnstampedRecordVersion;

std::uint32_t ClassRecordVersionFor(double hostVersion) noexcept {
  // Thresholds run from newest to oldest, so the first match is the highest one reached: 2013.03
  // gives 12, 2012.5 gives 10, and the initial 0.0 gives 9.
  if (hostVersion >= kHost2013_04) return 13;
  if (hostVersion >= kHost2013_03) return 12;
  if (hostVersion >= kHost2013_0) return 11;
  if (hostVersion >= kHost2012_0) return 10;
  return 9;
}

std::uint32_t AdaptFlag(std::uint32_t flags, double hostVersion) noexcept {
  // All bits under the mask must equal the legacy pattern; bits outside the pattern survive the
  // swap.
  if (hostVersion < kHost2020_02 && (flags & kLegacyTestMask) == kLegacyBits) {
    flags = (flags & ~kLegacyBits) | kLegacyReplacement;
  }
  // Works on the result of the step above. The obsolete bit goes for every host, but only hosts
  // from 2010.029 on get the replacement for it.
  if ((flags & kObsoleteBit) != 0) {
    flags &= ~kObsoleteBit;
    if (hostVersion >= kHost2010_029) flags |= kLegacyReplacement;
  }
  return flags;
}

namespace {

// ASCII comparison without regard to letter case; the locale plays no part.
bool EqualsIgnoringCase(const char* text, const char* lowerCase) noexcept {
  for (; *text != '\0' && *lowerCase != '\0'; ++text, ++lowerCase) {
    const char c = (*text >= 'A' && *text <= 'Z') ? static_cast<char>(*text - 'A' + 'a') : *text;
    if (c != *lowerCase) return false;
  }
  // Equal only if both texts ended together: "tru" against "true" stops at the NUL and compares it
  // with 'e', giving false.
  return *text == *lowerCase;
}

bool IsTruthy(const char* value) noexcept {
  return EqualsIgnoringCase(value, "1") || EqualsIgnoringCase(value, "true") || EqualsIgnoringCase(value, "yes");
}

// Rewrites the flags field of each record; a null list is never walked.
template <typename Record>
void AdaptEachFlag(Record* records, std::int64_t count, std::uint32_t Record::*flags) noexcept {
  if (records == nullptr) return;
  for (std::int64_t i = 0; i < count; ++i) records[i].*flags = AdaptFlag(records[i].*flags, HostVersion);
}

}  // namespace

void PluginCommonInit() noexcept {
  const char* value = std::getenv("QVZDEBUG");
  // Only switches the trace on; an unset variable or another value leaves DebugEnabled as it was.
  if (value != nullptr && IsTruthy(value)) DebugEnabled.store(true, std::memory_order_relaxed);
}

void AdaptFlagsToHost(ClassDefinition& definition) noexcept {
  definition.classFlags = AdaptFlag(definition.classFlags, HostVersion);
  AdaptEachFlag(definition.methodList, definition.methodCount, &MethodDefinition::methodFlags);
  AdaptEachFlag(definition.sharedMethodList, definition.sharedMethodCount, &MethodDefinition::methodFlags);
  AdaptEachFlag(definition.propertyList, definition.propertyCount, &PropertyDefinition::propertyFlags);
  AdaptEachFlag(definition.sharedPropertyList, definition.sharedPropertyCount, &PropertyDefinition::propertyFlags);
}

void RegisterClassDefinition(ClassDefinition& definition) noexcept {
  AdaptFlagsToHost(definition);
  // Rounds up to a multiple of 16: 8 becomes 23 & ~15 = 16, while 16 stays 16.
  definition.instanceSize = (definition.instanceSize + 15) & ~std::int64_t{15};
  definition.recordVersion = ClassRecordVersion;
  host::PluginRegisterClass(&definition);
}

void RegisterClassList(std::span<ClassDefinition* const> classes) noexcept {
  for (ClassDefinition* definition : classes) RegisterClassDefinition(*definition);
}

void RegisterClasses() noexcept {
  // Comes first so that the trace setting already holds while the classes are registered.
  PluginCommonInit();
  // Hosts before 2019.02 lack dateTime: offer the cache without its last method.
  catalogue::OfferCacheDateTimeOverload(HostVersion >= kHost2019_02);
  RegisterClassList(catalogue::RegistrationOrder());
}

}  // namespace qvz

void REALPluginMain(qvz::HostResolverFunction resolver) noexcept {
  using namespace qvz;
  HostResolver = resolver;
  ResetHostEntryCache();  // cached entries belong to the previous resolver
  // Without this entry HostVersion keeps its earlier value, 0.0 on a first start, and the record
  // version becomes 9.
  if (auto getVersion = DirectHostEntry<HostEntry::REALGetRBVersion>()) HostVersion = getVersion();
  ClassRecordVersion = ClassRecordVersionFor(HostVersion);
  // A null resolver still resets the cache and the versions above, but registers nothing.
  if (resolver == nullptr) return;
  if (auto registerVersion = DirectHostEntry<HostEntry::RegisterPluginVersion>()) {
    registerVersion(static_cast<std::int32_t>(ClassRecordVersion));
  }
  RegisterClasses();
}
