// Requests: NSURLRequestQVZ and its changeable subclass NSMutableURLRequestQVZ.
#include "catalogue/catalogue.h"
#include "catalogue/inert_members.h"

namespace qvz::catalogue {
namespace {

// NSURLRequestQVZ: Handle As Integer.
PropertyDefinition RequestProperties[] = {
    {.propertyName = "Handle", .typeName = "Integer", .propertyFlags = kFlagsProperty, .getterRoutine = QVZ_HOST_ACCESSOR, .setterRoutine = QVZ_HOST_ACCESSOR},
};

// NSURLRequestQVZ: methods, in the order the host lists them.
MethodDefinition RequestMethods[] = {
    {.routine = Routine(ReturnZero), .declaration = "valueForHTTPHeaderField(field as string) as string", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnFalse), .declaration = "HTTPShouldUsePipelining as boolean", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnFalse), .declaration = "HTTPShouldHandleCookies as boolean", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnFalse), .declaration = "isHTTPRequest as boolean", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "HTTPMethod as string", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "HTTPBody as memoryblock", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "allHTTPHeaderFields as Dictionary", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "copy as NSURLRequestQVZ", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "mutableCopy as NSMutableURLRequestQVZ", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "mainDocumentURL as string", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "URL as string", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "cachePolicy as integer", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZeroDouble), .declaration = "timeoutInterval as double", .methodFlags = kFlagsMember},
    {.routine = Routine(CheckNotInitialised<NSURLRequestQVZ>), .declaration = "Constructor(url as string)", .methodFlags = kFlagsMember},
    {.routine = Routine(CheckNotInitialised<NSURLRequestQVZ>), .declaration = "Constructor(url as string, cachePolicy as integer, timeoutInterval as double)", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "networkServiceType as integer", .methodFlags = kFlagsMember},
};

// NSURLRequestQVZ: cache policies and network service types.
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

// NSURLRequestQVZ: shared methods.
MethodDefinition RequestSharedMethods[] = {
    {.routine = Routine(ReturnZero), .declaration = "requestWithHandle(Handle as Integer) as NSURLRequestQVZ", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "requestWithURL(url as string) as NSURLRequestQVZ", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "requestWithURL(url as string, cachePolicy as integer, timeoutInterval as double) as NSURLRequestQVZ", .methodFlags = kFlagsMember},
};

// NSMutableURLRequestQVZ: setters and constructors, none of them guarded.
MethodDefinition MutableRequestMethods[] = {
    {.routine = Routine(NoOp), .declaration = "addValue(value as string, field as string)", .methodFlags = kFlagsMember},
    {.routine = Routine(NoOp), .declaration = "setValue(value as string, field as string)", .methodFlags = kFlagsMember},
    {.routine = Routine(NoOp), .declaration = "setURL(url as string)", .methodFlags = kFlagsMember},
    {.routine = Routine(NoOp), .declaration = "setCachePolicy(policy as integer)", .methodFlags = kFlagsMember},
    {.routine = Routine(NoOp), .declaration = "setTimeoutInterval(seconds as double)", .methodFlags = kFlagsMember},
    {.routine = Routine(NoOp), .declaration = "setMainDocumentURL(url as string)", .methodFlags = kFlagsMember},
    {.routine = Routine(NoOp), .declaration = "setHTTPShouldHandleCookies(should as boolean)", .methodFlags = kFlagsMember},
    {.routine = Routine(NoOp), .declaration = "setHTTPBody(data as MemoryBlock)", .methodFlags = kFlagsMember},
    {.routine = Routine(NoOp), .declaration = "setHTTPMethod(HTTPMethod as string)", .methodFlags = kFlagsMember},
    {.routine = Routine(NoOp), .declaration = "setHTTPShouldUsePipelining(shouldUsePipelining as boolean)", .methodFlags = kFlagsMember},
    {.routine = Routine(NoOp), .declaration = "setAllHTTPHeaderFields(headerFields as Dictionary)", .methodFlags = kFlagsMember},
    {.routine = Routine(NoOp), .declaration = "Constructor(url as string)", .methodFlags = kFlagsMember},
    {.routine = Routine(NoOp), .declaration = "Constructor(url as string, cachePolicy as integer, timeoutInterval as double)", .methodFlags = kFlagsMember},
    {.routine = Routine(NoOp), .declaration = "setNetworkServiceType(networkServiceType as integer)", .methodFlags = kFlagsMember},
};

}  // namespace

// Both declared constructors are guarded by CheckNotInitialised bound to this very record: the
// guard reads instanceOffset from it at each call, so the object passed to registration has to be
// this one and not a copy. With a zero Handle the guard returns quietly and stores neither the url
// nor the policy. The getters then answer with fixed values: cachePolicy gives 0, which equals
// NSURLRequestUseProtocolCachePolicy, and timeoutInterval gives 0.0 through the double routine,
// because common calling conventions return floating-point results in a different register from
// integers.
ClassDefinition NSURLRequestQVZ = {
    .recordVersion = kUnstampedRecordVersion,
    .className = "NSURLRequestQVZ",
    .instanceSize = 8,
    .constructorRoutine = Routine(NoOp),
    .destructorRoutine = Routine(NoOp),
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

// The superclass is linked by name, so superclassName must match the parent's className letter for
// letter, and the parent stands earlier in the registration list. This record adds no property, so
// the Handle is the inherited one; a guard on these constructors would have to look in the
// parent's data, not at this record's own offset. The setters discard their arguments while the
// inherited getters keep their fixed answers: after setHTTPMethod with "POST", HTTPMethod still
// returns nil, and after setTimeoutInterval with 30, timeoutInterval still returns 0.0.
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
