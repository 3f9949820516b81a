// The eleven classes the plugin registers.
#pragma once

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

// Adapts the catalogue to a host of `hostVersion` and registers the eleven
// classes, a superclass before its subclass.
void RegisterClasses(double hostVersion) noexcept;

// Offers NSURLCacheQVZ's last method, the dateTime overload, to hosts from
// 2019.02 on and withholds it from older ones.
void AdaptCacheToHost(double hostVersion) noexcept;

}  // namespace qvz::catalogue
