// Response and cache: NSURLResponseQVZ, NSURLCacheQVZ, NSCachedURLResponseQVZ.
#include "catalogue/catalogue.h"
#include "catalogue/inert_members.h"

namespace qvz::catalogue {
namespace {

// NSURLResponseQVZ: Handle As Integer.
// clang-format off
PropertyDefinition ResponseProperties[] = {
    HandleProperty(),
};
// clang-format on

// NSURLResponseQVZ: methods.
// clang-format off
MethodDefinition ResponseMethods[] = {
    {.routine = RoutineOf(ReturnZero), .declaration = "copy as NSURLResponseQVZ", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(CheckNotInitialised<NSURLResponseQVZ>), .declaration = "Constructor(URL as string, MimeType as string, expectedContentLength as integer, textEncodingName as string)", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "URL as string", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "MIMEType as string", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "textEncodingName as string", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "suggestedFilename as string", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnFalse), .declaration = "isHTTPResponse as boolean", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnMinusOne), .declaration = "statusCode as integer", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnMinusOne), .declaration = "expectedContentLength as int64", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "allHeaderFields as Dictionary", .methodFlags = kFlagsMember},
};
// clang-format on

// NSURLResponseQVZ: constants (this one is written without blanks).
// clang-format off
ConstantDefinition ResponseConstants[] = {
    {.declaration = "NSURLResponseUnknownLength=-1"},
};
// clang-format on

// NSURLResponseQVZ: shared methods.
// clang-format off
MethodDefinition ResponseSharedMethods[] = {
    {.routine = RoutineOf(ReturnZero), .declaration = "localizedStringForStatusCode(statusCode as integer) as string", .methodFlags = kFlagsMember},
};
// clang-format on

// NSURLCacheQVZ: Handle and the capacities.
// clang-format off
PropertyDefinition CacheProperties[] = {
    HandleProperty(),
    {.propertyName = "currentDiskUsage", .typeName = "UInt64", .propertyFlags = kFlagsProperty, .getterRoutine = RoutineOf(ReturnZero)},
    {.propertyName = "currentMemoryUsage", .typeName = "UInt64", .propertyFlags = kFlagsProperty, .getterRoutine = RoutineOf(ReturnZero)},
    {.propertyName = "memoryCapacity", .typeName = "UInt64", .propertyFlags = kFlagsProperty, .getterRoutine = RoutineOf(ReturnZero), .setterRoutine = RoutineOf(NoOp)},
    {.propertyName = "diskCapacity", .typeName = "UInt64", .propertyFlags = kFlagsProperty, .getterRoutine = RoutineOf(ReturnZero), .setterRoutine = RoutineOf(NoOp)},
};
// clang-format on

// NSURLCacheQVZ: methods. The dateTime overload must stay last: hosts before
// 2019.02 are offered all but the last record.
// clang-format off
MethodDefinition CacheMethods[] = {
    {.routine = RoutineOf(NoOp), .declaration = "storeCachedResponse(cachedResponse as NSCachedURLResponseQVZ, request as NSURLRequestQVZ)", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "cachedResponseForRequest(request as NSURLRequestQVZ) as NSCachedURLResponseQVZ", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(NoOp), .declaration = "removeCachedResponseForRequest(request as NSURLRequestQVZ)", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(NoOp), .declaration = "removeAllCachedResponses", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(CheckNotInitialised<NSURLCacheQVZ>), .declaration = "Constructor(memoryCapacity as UInt64, diskCapacity as UInt64, diskPath as folderitem)", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(NoOp), .declaration = "removeCachedResponsesSinceDate(d as date)", .methodFlags = kFlagsLegacyMember},
    {.routine = RoutineOf(NoOp), .declaration = "removeCachedResponsesSinceDate(d as dateTime)", .methodFlags = kFlagsMember},
};
// clang-format on

// NSURLCacheQVZ: storage policies.
// clang-format off
ConstantDefinition CacheConstants[] = {
    {.declaration = "NSURLCacheStorageAllowed = 0"},
    {.declaration = "NSURLCacheStorageAllowedInMemoryOnly = 1"},
    {.declaration = "NSURLCacheStorageNotAllowed = 2"},
};
// clang-format on

// NSURLCacheQVZ: shared methods.
// clang-format off
MethodDefinition CacheSharedMethods[] = {
    {.routine = RoutineOf(ReturnZero), .declaration = "sharedURLCache as NSURLCacheQVZ", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(NoOp), .declaration = "setSharedURLCache(cache as NSURLCacheQVZ)", .methodFlags = kFlagsMember},
};
// clang-format on

// NSCachedURLResponseQVZ: Handle and the read-only parts of a cached response.
// clang-format off
PropertyDefinition CachedResponseProperties[] = {
    HandleProperty(),
    {.propertyName = "Response", .typeName = "NSURLResponseQVZ", .propertyFlags = kFlagsProperty, .getterRoutine = RoutineOf(ReturnZero)},
    {.propertyName = "UserInfo", .typeName = "Dictionary", .propertyFlags = kFlagsProperty, .getterRoutine = RoutineOf(ReturnZero)},
    {.propertyName = "Data", .typeName = "MemoryBlock", .propertyFlags = kFlagsProperty, .getterRoutine = RoutineOf(ReturnZero)},
    {.propertyName = "StoragePolicy", .typeName = "Integer", .propertyFlags = kFlagsProperty, .getterRoutine = RoutineOf(ReturnZero)},
};
// clang-format on

// NSCachedURLResponseQVZ: methods.
// clang-format off
MethodDefinition CachedResponseMethods[] = {
    {.routine = RoutineOf(ReturnZero), .declaration = "copy as NSCachedURLResponseQVZ", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(CheckNotInitialised<NSCachedURLResponseQVZ>), .declaration = "Constructor(response as NSURLResponseQVZ, data as MemoryBlock, userInfo as Dictionary = nil, " "storagePolicy as Integer = 0)", .methodFlags = kFlagsMember},
};
// clang-format on

// NSCachedURLResponseQVZ: storage policies, the same values as NSURLCacheQVZ's.
// clang-format off
ConstantDefinition CachedResponseConstants[] = {
    {.declaration = "kCacheStorageAllowed = 0"},
    {.declaration = "kCacheStorageAllowedInMemoryOnly = 1"},
    {.declaration = "kCacheStorageNotAllowed = 2"},
};
// clang-format on

}  // namespace

ClassDefinition NSURLResponseQVZ = {
    .recordVersion = kUnstampedRecordVersion,
    .className = "NSURLResponseQVZ",
    .instanceSize = 8,
    .constructorRoutine = RoutineOf(NoOp),
    .destructorRoutine = RoutineOf(NoOp),
    .propertyList = ResponseProperties,
    .propertyCount = CountOf(ResponseProperties),
    .methodList = ResponseMethods,
    .methodCount = CountOf(ResponseMethods),
    .constantList = ResponseConstants,
    .constantCount = CountOf(ResponseConstants),
    .classFlags = kFlagsMember,
    .sharedMethodList = ResponseSharedMethods,
    .sharedMethodCount = CountOf(ResponseSharedMethods),
};

ClassDefinition NSURLCacheQVZ = {
    .recordVersion = kUnstampedRecordVersion,
    .className = "NSURLCacheQVZ",
    .instanceSize = 8,
    .constructorRoutine = RoutineOf(NoOp),
    .destructorRoutine = RoutineOf(NoOp),
    .propertyList = CacheProperties,
    .propertyCount = CountOf(CacheProperties),
    .methodList = CacheMethods,
    .methodCount = CountOf(CacheMethods),
    .constantList = CacheConstants,
    .constantCount = CountOf(CacheConstants),
    .classFlags = kFlagsMember,
    .sharedMethodList = CacheSharedMethods,
    .sharedMethodCount = CountOf(CacheSharedMethods),
};

ClassDefinition NSCachedURLResponseQVZ = {
    .recordVersion = kUnstampedRecordVersion,
    .className = "NSCachedURLResponseQVZ",
    .instanceSize = 8,
    .constructorRoutine = RoutineOf(NoOp),
    .destructorRoutine = RoutineOf(NoOp),
    .propertyList = CachedResponseProperties,
    .propertyCount = CountOf(CachedResponseProperties),
    .methodList = CachedResponseMethods,
    .methodCount = CountOf(CachedResponseMethods),
    .constantList = CachedResponseConstants,
    .constantCount = CountOf(CachedResponseConstants),
    .classFlags = kFlagsMember,
};

// Setting the count rather than lowering it keeps a repeated start-up right.
void OfferCacheDateTimeOverload(bool offered) noexcept {
  NSURLCacheQVZ.methodCount = CountOf(CacheMethods) - (offered ? 0 : 1);
}

}  // namespace qvz::catalogue
