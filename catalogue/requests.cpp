// Requests: NSURLRequestQVZ and its changeable subclass NSMutableURLRequestQVZ.
#include "catalogue/catalogue.h"
#include "catalogue/inert_members.h"

namespace qvz::catalogue {
namespace {

// NSURLRequestQVZ: Handle As Integer.
// clang-format off
PropertyDefinition RequestProperties[] = {
    HandleProperty(),
};
// clang-format on

// NSURLRequestQVZ: methods, in the order the host lists them.
// clang-format off
MethodDefinition RequestMethods[] = {
    {.routine = RoutineOf(ReturnZero), .declaration = "valueForHTTPHeaderField(field as string) as string", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnFalse), .declaration = "HTTPShouldUsePipelining as boolean", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnFalse), .declaration = "HTTPShouldHandleCookies as boolean", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnFalse), .declaration = "isHTTPRequest as boolean", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "HTTPMethod as string", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "HTTPBody as memoryblock", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "allHTTPHeaderFields as Dictionary", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "copy as NSURLRequestQVZ", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "mutableCopy as NSMutableURLRequestQVZ", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "mainDocumentURL as string", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "URL as string", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "cachePolicy as integer", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZeroDouble), .declaration = "timeoutInterval as double", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(CheckNotInitialised<NSURLRequestQVZ>), .declaration = "Constructor(url as string)", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(CheckNotInitialised<NSURLRequestQVZ>), .declaration = "Constructor(url as string, cachePolicy as integer, timeoutInterval as double)", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "networkServiceType as integer", .methodFlags = kFlagsMember},
};
// clang-format on

// NSURLRequestQVZ: cache policies and network service types.
// clang-format off
ConstantDefinition RequestConstants[] = {
    {.declaration = "NSURLRequestUseProtocolCachePolicy = 0"},
    {.declaration = "NSURLRequestReloadIgnoringCacheData = 1"},
    {.declaration = "NSURLRequestReturnCacheDataElseLoad = 2"},
    {.declaration = "NSURLRequestReturnCacheDataDontLoad = 3"},
    {.declaration = "NSURLRequestReloadIgnoringLocalAndRemoteCacheData = 4"},
    {.declaration = "NSURLRequestReloadRevalidatingCacheData = 5"},
    {.declaration = "NSURLNetworkServiceTypeDefault = 0"},
    {.declaration = "NSURLNetworkServiceTypeVoIP = 1"},
    {.declaration = "NSURLNetworkServiceTypeVideo = 2"},
    {.declaration = "NSURLNetworkServiceTypeBackground = 3"},
    {.declaration = "NSURLNetworkServiceTypeVoice = 4"},
};
// clang-format on

// NSURLRequestQVZ: shared methods.
// clang-format off
MethodDefinition RequestSharedMethods[] = {
    {.routine = RoutineOf(ReturnZero), .declaration = "requestWithHandle(Handle as Integer) as NSURLRequestQVZ", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "requestWithURL(url as string) as NSURLRequestQVZ", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "requestWithURL(url as string, cachePolicy as integer, timeoutInterval as double) as NSURLRequestQVZ", .methodFlags = kFlagsMember},
};
// clang-format on

// NSMutableURLRequestQVZ: setters and constructors, none of them guarded.
// clang-format off
MethodDefinition MutableRequestMethods[] = {
    {.routine = RoutineOf(NoOp), .declaration = "addValue(value as string, field as string)", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(NoOp), .declaration = "setValue(value as string, field as string)", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(NoOp), .declaration = "setURL(url as string)", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(NoOp), .declaration = "setCachePolicy(policy as integer)", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(NoOp), .declaration = "setTimeoutInterval(seconds as double)", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(NoOp), .declaration = "setMainDocumentURL(url as string)", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(NoOp), .declaration = "setHTTPShouldHandleCookies(should as boolean)", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(NoOp), .declaration = "setHTTPBody(data as MemoryBlock)", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(NoOp), .declaration = "setHTTPMethod(HTTPMethod as string)", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(NoOp), .declaration = "setHTTPShouldUsePipelining(shouldUsePipelining as boolean)", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(NoOp), .declaration = "setAllHTTPHeaderFields(headerFields as Dictionary)", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(NoOp), .declaration = "Constructor(url as string)", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(NoOp), .declaration = "Constructor(url as string, cachePolicy as integer, timeoutInterval as double)", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(NoOp), .declaration = "setNetworkServiceType(networkServiceType as integer)", .methodFlags = kFlagsMember},
};
// clang-format on

}  // namespace

ClassDefinition NSURLRequestQVZ = {
    .recordVersion = kUnstampedRecordVersion,
    .className = "NSURLRequestQVZ",
    .instanceSize = 8,
    .constructorRoutine = RoutineOf(NoOp),
    .destructorRoutine = RoutineOf(NoOp),
    .propertyList = RequestProperties,
    .propertyCount = CountOf(RequestProperties),
    .methodList = RequestMethods,
    .methodCount = CountOf(RequestMethods),
    .constantList = RequestConstants,
    .constantCount = CountOf(RequestConstants),
    .classFlags = kFlagsMember,
    .sharedMethodList = RequestSharedMethods,
    .sharedMethodCount = CountOf(RequestSharedMethods),
};

ClassDefinition NSMutableURLRequestQVZ = {
    .recordVersion = kUnstampedRecordVersion,
    .className = "NSMutableURLRequestQVZ",
    .superclassName = "NSURLRequestQVZ",
    .instanceSize = 0,  // the parent's InstanceData serves
    .methodList = MutableRequestMethods,
    .methodCount = CountOf(MutableRequestMethods),
    .classFlags = kFlagsMember,
};

}  // namespace qvz::catalogue
