#include "bridge/host_api.h"

namespace qvz {

HostResolverFunction HostResolver = nullptr;

std::atomic<void*> HostEntrySlots[kHostEntryCount] = {};

void ResetHostEntryCache() noexcept {
  for (auto& slot : HostEntrySlots) slot.store(nullptr, std::memory_order_relaxed);
}

void* ResolveHostEntry(HostEntry entry) noexcept {
  HostResolverFunction resolver = HostResolver;
  return resolver != nullptr ? resolver(HostEntryName(entry)) : nullptr;
}

}  // namespace qvz
