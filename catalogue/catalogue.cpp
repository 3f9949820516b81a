#include "catalogue/catalogue.h"

namespace qvz::catalogue {
namespace {

// What the host receives, in this order; a superclass precedes its subclass.
// clang-format off
ClassDefinition* const Registration[] = {
    &NSURLRequestQVZ,           &NSMutableURLRequestQVZ,
    &NSURLResponseQVZ,          &NSURLDownloadQVZ,
    &NSURLConnectionQVZ,        &NSURLAuthenticationChallengeQVZ,
    &NSURLCredentialStorageQVZ, &NSURLProtectionSpaceQVZ,
    &NSURLCredentialQVZ,        &NSURLCacheQVZ,
    &NSCachedURLResponseQVZ,
};
// clang-format on

}  // namespace

std::span<ClassDefinition* const> RegistrationOrder() noexcept { return Registration; }

}  // namespace qvz::catalogue
