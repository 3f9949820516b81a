// The classes the readiness report is about: a plugin that registers none of them is not the
// plugin whose uses it finds, and its report would say "nothing to report" of every project.
#pragma once

#include <string_view>

namespace qvzhost::audit {

inline constexpr std::string_view kAuditedClasses[] = {
    "NSURLRequestQVZ",           "NSMutableURLRequestQVZ",
    "NSURLResponseQVZ",          "NSURLDownloadQVZ",
    "NSURLConnectionQVZ",        "NSURLAuthenticationChallengeQVZ",
    "NSURLCredentialStorageQVZ", "NSURLProtectionSpaceQVZ",
    "NSURLCredentialQVZ",        "NSURLCacheQVZ",
    "NSCachedURLResponseQVZ",
};

}  // namespace qvzhost::audit
