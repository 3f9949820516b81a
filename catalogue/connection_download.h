// Routines of NSURLConnectionQVZ and NSURLDownloadQVZ beyond the inert ones.
#pragma once

#include <cstdint>

#include "bridge/host_api.h"

namespace qvz::catalogue {

// Where the constructors of both classes find the Handle: the host places
// their InstanceData right after its 48-byte instance header.
inline constexpr std::int64_t kFixedHandleOffset = 48;

inline constexpr char kNilRequestMessage[] = "NSURLRequestQVZ is nil";
inline constexpr char kNilResumeDataMessage[] = "resumeData is nil";

void NSURLConnectionConstructor(void* instance) noexcept;
void NSURLConnectionDestructor(void* instance) noexcept;
void initWithRequest2(void* instance, HostObject request) noexcept;
void initWithRequest3(void* instance, HostObject request, std::uint8_t startImmediately) noexcept;
HostObject sendSynchronousRequest(HostObject request, HostObject* responseSlot, HostObject* errorSlot) noexcept;
bool canHandleRequest(HostObject request) noexcept;

void DownloadInitWithRequest(void* instance, HostObject request) noexcept;
void DownloadInitWithResumeData(void* instance, HostObject resumeData, void* path) noexcept;

}  // namespace qvz::catalogue
