#include "bridge/host_api.h"

namespace qvz {

HostResolverFunction HostResolver = nullptr;

// Laid out by the compiler: no slot is filled by code at load.
HostEntryCache HostEntrySlots = {
#define QVZ_ENTRY_FIRST_CALL(name, result, parameters) kFirstHostCall<HostEntry::name>,
    QVZ_HOST_ENTRIES(QVZ_ENTRY_FIRST_CALL)
#undef QVZ_ENTRY_FIRST_CALL
};

void ResetHostEntryCache() noexcept {
#define QVZ_ENTRY_RESET(name, result, parameters) \
  HostEntrySlots.name.store(kFirstHostCall<HostEntry::name>, std::memory_order_relaxed);
  QVZ_HOST_ENTRIES(QVZ_ENTRY_RESET)
#undef QVZ_ENTRY_RESET
}

void* ResolveHostEntry(HostEntry entry) noexcept {
  HostResolverFunction resolver = HostResolver;
  return resolver != nullptr ? resolver(HostEntryName(entry)) : nullptr;
}

}  // namespace qvz
