// Response and cache: NSURLResponseQVZ, NSURLCacheQVZ, NSCachedURLResponseQVZ.
#include "catalogue/catalogue.h"
#include "catalogue/inert_members.h"

namespace qvz::catalogue {
namespace {

// NSURLResponseQVZ: Handle As Integer.
PropertyDefinition ResponseProperties[] = {
    {.propertyName = "Handle", .typeName = "Integer", .propertyFlags = kFlagsProperty, .getterRoutine = QVZ_HOST_ACCESSOR, .setterRoutine = QVZ_HOST_ACCESSOR},
};

// NSURLResponseQVZ: methods.
MethodDefinition ResponseMethods[] = {
    {.routine = Routine(ReturnZero), .declaration = "copy as NSURLResponseQVZ", .methodFlags = kFlagsMember},
    {.routine = Routine(CheckNotInitialised<NSURLResponseQVZ>), .declaration = "Constructor(URL as string, MimeType as string, expectedContentLength as integer, textEncodingName as string)", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "URL as string", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "MIMEType as string", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "textEncodingName as string", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "suggestedFilename as string", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnFalse), .declaration = "isHTTPResponse as boolean", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnMinusOne), .declaration = "statusCode as integer", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnMinusOne), .declaration = "expectedContentLength as int64", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "allHeaderFields as Dictionary", .methodFlags = kFlagsMember},
};

// NSURLResponseQVZ: constants (this one is written without blanks).
ConstantDefinition ResponseConstants[] = {
    {.declaration = "NSURLResponseUnknownLength=-1"},
};

// NSURLResponseQVZ: shared methods.
MethodDefinition ResponseSharedMethods[] = {
    {.routine = Routine(ReturnZero), .declaration = "localizedStringForStatusCode(statusCode as integer) as string", .methodFlags = kFlagsMember},
};

// NSURLCacheQVZ: Handle and the capacities.
PropertyDefinition CacheProperties[] = {
    {.propertyName = "Handle", .typeName = "Integer", .propertyFlags = kFlagsProperty, .getterRoutine = QVZ_HOST_ACCESSOR, .setterRoutine = QVZ_HOST_ACCESSOR},
    {.propertyName = "currentDiskUsage", .typeName = "UInt64", .propertyFlags = kFlagsProperty, .getterRoutine = Routine(ReturnZero)},
    {.propertyName = "currentMemoryUsage", .typeName = "UInt64", .propertyFlags = kFlagsProperty, .getterRoutine = Routine(ReturnZero)},
    {.propertyName = "memoryCapacity", .typeName = "UInt64", .propertyFlags = kFlagsProperty, .getterRoutine = Routine(ReturnZero), .setterRoutine = Routine(NoOp)},
    {.propertyName = "diskCapacity", .typeName = "UInt64", .propertyFlags = kFlagsProperty, .getterRoutine = Routine(ReturnZero), .setterRoutine = Routine(NoOp)},
};

// NSURLCacheQVZ: methods. The dateTime overload must stay last: hosts before
// 2019.02 are offered all but the last record.
MethodDefinition CacheMethods[] = {
    {.routine = Routine(NoOp), .declaration = "storeCachedResponse(cachedResponse as NSCachedURLResponseQVZ, request as NSURLRequestQVZ)", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "cachedResponseForRequest(request as NSURLRequestQVZ) as NSCachedURLResponseQVZ", .methodFlags = kFlagsMember},
    {.routine = Routine(NoOp), .declaration = "removeCachedResponseForRequest(request as NSURLRequestQVZ)", .methodFlags = kFlagsMember},
    {.routine = Routine(NoOp), .declaration = "removeAllCachedResponses", .methodFlags = kFlagsMember},
    {.routine = Routine(CheckNotInitialised<NSURLCacheQVZ>), .declaration = "Constructor(memoryCapacity as UInt64, diskCapacity as UInt64, diskPath as folderitem)", .methodFlags = kFlagsMember},
    {.routine = Routine(NoOp), .declaration = "removeCachedResponsesSinceDate(d as date)", .methodFlags = kFlagsLegacyMember},
    {.routine = Routine(NoOp), .declaration = "removeCachedResponsesSinceDate(d as dateTime)", .methodFlags = kFlagsMember},
};

// NSURLCacheQVZ: storage policies.
ConstantDefinition CacheConstants[] = {
    {.declaration = "NSURLCacheStorageAllowed = 0"},
    {.declaration = "NSURLCacheStorageAllowedInMemoryOnly = 1"},
    {.declaration = "NSURLCacheStorageNotAllowed = 2"},
};

// NSURLCacheQVZ: shared methods.
MethodDefinition CacheSharedMethods[] = {
    {.routine = Routine(ReturnZero), .declaration = "sharedURLCache as NSURLCacheQVZ", .methodFlags = kFlagsMember},
    {.routine = Routine(NoOp), .declaration = "setSharedURLCache(cache as NSURLCacheQVZ)", .methodFlags = kFlagsMember},
};

// NSCachedURLResponseQVZ: Handle and the read-only parts of a cached response.
PropertyDefinition CachedResponseProperties[] = {
    {.propertyName = "Handle", .typeName = "Integer", .propertyFlags = kFlagsProperty, .getterRoutine = QVZ_HOST_ACCESSOR, .setterRoutine = QVZ_HOST_ACCESSOR},
    {.propertyName = "Response", .typeName = "NSURLResponseQVZ", .propertyFlags = kFlagsProperty, .getterRoutine = Routine(ReturnZero)},
    {.propertyName = "UserInfo", .typeName = "Dictionary", .propertyFlags = kFlagsProperty, .getterRoutine = Routine(ReturnZero)},
    {.propertyName = "Data", .typeName = "MemoryBlock", .propertyFlags = kFlagsProperty, .getterRoutine = Routine(ReturnZero)},
    {.propertyName = "StoragePolicy", .typeName = "Integer", .propertyFlags = kFlagsProperty, .getterRoutine = Routine(ReturnZero)},
};

// NSCachedURLResponseQVZ: methods.
MethodDefinition CachedResponseMethods[] = {
    {.routine = Routine(ReturnZero), .declaration = "copy as NSCachedURLResponseQVZ", .methodFlags = kFlagsMember},
    {.routine = Routine(CheckNotInitialised<NSCachedURLResponseQVZ>), .declaration = "Constructor(response as NSURLResponseQVZ, data as MemoryBlock, userInfo as Dictionary = nil, storagePolicy as Integer = 0)", .methodFlags = kFlagsMember},
};

// NSCachedURLResponseQVZ: storage policies, the same values as NSURLCacheQVZ's.
ConstantDefinition CachedResponseConstants[] = {
    {.declaration = "kCacheStorageAllowed = 0"},
    {.declaration = "kCacheStorageAllowedInMemoryOnly = 1"},
    {.declaration = "kCacheStorageNotAllowed = 2"},
};

}  // namespace

// The single declared constructor checks the Handle through this record's instanceOffset and keeps
// none of its four arguments, so URL and MIMEType return nil even after a successful construction.
// Two getters answer -1 where 0 could pass for a real result: for expectedContentLength it equals
// the declared constant NSURLResponseUnknownLength, and for statusCode it lies outside the range
// of HTTP codes. A caller that compares against that constant thus takes the length as unknown,
// not as an empty body.
ClassDefinition NSURLResponseQVZ = {
    .recordVersion = kUnstampedRecordVersion,
    .className = "NSURLResponseQVZ",
    .instanceSize = 8,
    .constructorRoutine = Routine(NoOp),
    .destructorRoutine = Routine(NoOp),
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

// The methodCount set here is the full 7, and it is provisional: AdaptCacheToHost writes it again
// at start-up. RegisterClasses makes that call before it hands over the records, so that the host
// is given the adapted number. The record therefore can't be const. The two capacities accept an
// assignment and drop it, so setting memoryCapacity to 1000 and reading it back gives 0; the two
// usage figures have no setter at all. sharedURLCache likewise returns nil, even after
// setSharedURLCache was given an object.
ClassDefinition NSURLCacheQVZ = {
    .recordVersion = kUnstampedRecordVersion,
    .className = "NSURLCacheQVZ",
    .instanceSize = 8,
    .constructorRoutine = Routine(NoOp),
    .destructorRoutine = Routine(NoOp),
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

// Of the five properties only the Handle has a setter; the others read as nil or 0 whatever was
// passed to the constructor. The constructor declares defaults for its last two parameters, and
// the default storagePolicy of 0 equals kCacheStorageAllowed, which is also what the StoragePolicy
// getter returns. Passing kCacheStorageNotAllowed, which is 2, still reads back as 0. The list
// pointers refer to arrays in this file with static storage, so they stay valid for as long as the
// plugin is loaded.
ClassDefinition NSCachedURLResponseQVZ = {
    .recordVersion = kUnstampedRecordVersion,
    .className = "NSCachedURLResponseQVZ",
    .instanceSize = 8,
    .constructorRoutine = Routine(NoOp),
    .destructorRoutine = Routine(NoOp),
    .propertyList = CachedResponseProperties,
    .propertyCount = CountOf(CachedResponseProperties),
    .methodList = CachedResponseMethods,
    .methodCount = CountOf(CachedResponseMethods),
    .constantList = CachedResponseConstants,
    .constantCount = CountOf(CachedResponseConstants),
    .classFlags = kFlagsMember,
};

// Hosts before 2019.02 lack dateTime. Setting the count rather than lowering
// it keeps a repeated start-up right.
void AdaptCacheToHost(double hostVersion) noexcept {
  // The version is compared as a plain number and the bound is inclusive: 2019.02 itself and
  // 2019.1 count as new enough, while 2019.01 and 2018.04 do not. A value that is not a number
  // fails the comparison and is treated as an older host.
  constexpr double kHost2019_02 = 2019.02;
  // CacheMethods has 7 records, so a newer host is offered 7 and an older one 6, which cuts off
  // just the last. The record stays in the array and only the count hides it. Starting from the
  // array size each time means that two calls with 2018.04 both give 6, where lowering the count
  // would reach 5 and lose the date overload too; a later call with 2019.02 brings it back to 7.
  NSURLCacheQVZ.methodCount = CountOf(CacheMethods) - (hostVersion >= kHost2019_02 ? 0 : 1);
}

}  // namespace qvz::catalogue
