/*
 * Fits one class record tree to the running host and hands it over. Flags, instance size and
 * record version are rewritten in place before the record's address goes to the host, so records
 * must be writable, and HostVersion and ClassRecordVersion must be set beforehand.
 */
#include "bridge/registration.h"

#include "bridge/host_api.h"
#include "bridge/host_version.h"

namespace qvz {
namespace {

template <typename Record>
void AdaptEachFlag(Record* records, std::int64_t count, std::uint32_t Record::*flags) noexcept {
  if (records == nullptr) return;
  for (std::int64_t i = 0; i < count; ++i) records[i].*flags = AdaptFlag(records[i].*flags, HostVersion);
}

}  // namespace

void AdaptFlagsToHost(ClassDefinition& definition) noexcept {
  definition.classFlags = AdaptFlag(definition.classFlags, HostVersion);
  AdaptEachFlag(definition.methodList, definition.methodCount, &MethodDefinition::methodFlags);
  AdaptEachFlag(definition.sharedMethodList, definition.sharedMethodCount, &MethodDefinition::methodFlags);
  AdaptEachFlag(definition.propertyList, definition.propertyCount, &PropertyDefinition::propertyFlags);
  AdaptEachFlag(definition.sharedPropertyList, definition.sharedPropertyCount, &PropertyDefinition::propertyFlags);
}

void RegisterClassDefinition(ClassDefinition& definition) noexcept {
  AdaptFlagsToHost(definition);
  // Adding 15 and clearing the low four bits rounds up to a multiple of 16: 24 becomes 39 & ~15 =
  // 32.
  definition.instanceSize = (definition.instanceSize + 15) & ~std::int64_t{15};
  definition.recordVersion = ClassRecordVersion;
  host::PluginRegisterClass(&definition);
}

}  // namespace qvz
