// The eleven classes the plugin registers.
#pragma once

#include <span>

#include "bridge/class_records.h"

namespace qvz::catalogue {

// Requests.
extern ClassDefinition NSURLRequestQVZ;
extern ClassDefinition NSMutableURLRequestQVZ;
// Connection and download.
extern ClassDefinition NSURLDownloadQVZ;
extern ClassDefinition NSURLConnectionQVZ;
// Response and cache.
extern ClassDefinition NSURLResponseQVZ;
extern ClassDefinition NSURLCacheQVZ;
extern ClassDefinition NSCachedURLResponseQVZ;
// Authentication.
extern ClassDefinition NSURLAuthenticationChallengeQVZ;
extern ClassDefinition NSURLCredentialStorageQVZ;
extern ClassDefinition NSURLProtectionSpaceQVZ;
extern ClassDefinition NSURLCredentialQVZ;

// The classes in the order the host receives them (superclass first).
std::span<ClassDefinition* const> RegistrationOrder() noexcept;

// Offers or withholds NSURLCacheQVZ's last method, the dateTime overload.
void OfferCacheDateTimeOverload(bool offered) noexcept;

}  // namespace qvz::catalogue
