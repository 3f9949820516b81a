#include "catalogue/catalogue.h"

#include "bridge/registration.h"

namespace qvz::catalogue {
namespace {

// What the host receives, in this order; a superclass precedes its subclass.
ClassDefinition* const Registration[] = {
    &NSURLRequestQVZ,
    &NSMutableURLRequestQVZ,
    &NSURLResponseQVZ,
    &NSURLDownloadQVZ,
    &NSURLConnectionQVZ,
    &NSURLAuthenticationChallengeQVZ,
    &NSURLCredentialStorageQVZ,
    &NSURLProtectionSpaceQVZ,
    &NSURLCredentialQVZ,
    &NSURLCacheQVZ,
    &NSCachedURLResponseQVZ,
};

}  // namespace

void RegisterClasses(double hostVersion) noexcept {
  AdaptCacheToHost(hostVersion);
  for (ClassDefinition* definition : Registration) RegisterClassDefinition(*definition);
}

}  // namespace qvz::catalogue
