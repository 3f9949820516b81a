// Connection and download: NSURLDownloadQVZ and NSURLConnectionQVZ.
#include "catalogue/connection_download.h"

#include "bridge/debug_trace.h"
#include "catalogue/catalogue.h"
#include "catalogue/inert_members.h"

namespace qvz::catalogue {
namespace {

void RefuseNilRequest(void* instance) noexcept {
  if (RefuseIfInitialised(instance, kConnectionHandleOffset)) return;
  if (Tracing()) DebugLogTextPair("r", "is nil");
  RaiseNamedLiteral("NilObjectException", kNilRequestMessage);
}

// Releases the object in a byref slot and leaves nil there.
void ClearSlot(HostObject* slot) noexcept {
  if (slot == nullptr || *slot == nullptr) return;
  host::REALUnlockObject(*slot);
  *slot = nullptr;
}

}  // namespace

void NSURLConnectionConstructor(void*) noexcept {
  if (Tracing()) DebugLogText("NSURLConnectionConstructor");
}

void NSURLConnectionDestructor(void*) noexcept {
  if (Tracing()) DebugLogText("NSURLConnectionDestructor");
}

void initWithRequest2(void* instance, HostObject) noexcept {
  if (Tracing()) DebugLogText("initWithRequest2");
  RefuseNilRequest(instance);
}

void initWithRequest3(void* instance, HostObject, std::uint8_t) noexcept {
  if (Tracing()) DebugLogText("initWithRequest3");
  RefuseNilRequest(instance);
}

HostObject sendSynchronousRequest(HostObject, HostObject* responseSlot, HostObject* errorSlot) noexcept {
  if (Tracing()) DebugLogText("sendSynchronousRequest");
  ClearSlot(errorSlot);
  ClearSlot(responseSlot);
  return nullptr;
}

bool canHandleRequest(HostObject) noexcept {
  if (Tracing()) DebugLogText("canHandleRequest");
  return false;
}

void DownloadInitWithRequest(void* instance, HostObject) noexcept {
  if (RefuseIfInitialised(instance, kConnectionHandleOffset)) return;
  RaiseNamedLiteral("NilObjectException", kNilRequestMessage);
}

void DownloadInitWithResumeData(void* instance, HostObject resumeData, void*) noexcept {
  if (RefuseIfInitialised(instance, kConnectionHandleOffset)) return;
  if (resumeData == nullptr) RaiseNamedLiteral("NilObjectException", kNilResumeDataMessage);
}

namespace {

// NSURLDownloadQVZ: Handle As Integer.
// clang-format off
PropertyDefinition DownloadProperties[] = {
    HandleProperty(kFlagsLegacyProperty),
};
// clang-format on

// NSURLDownloadQVZ: methods; deletesFileUponFailure also takes an assignment.
// clang-format off
MethodDefinition DownloadMethods[] = {
    {.routine = RoutineOf(DownloadInitWithResumeData), .declaration = "Constructor(resumeData as Memoryblock, path as folderitem)", .methodFlags = kFlagsLegacyMember},
    {.routine = RoutineOf(DownloadInitWithResumeData), .declaration = "Constructor(resumeData as Memoryblock, path as string)", .methodFlags = kFlagsLegacyMember},
    {.routine = RoutineOf(DownloadInitWithRequest), .declaration = "Constructor(request as NSURLRequestQVZ)", .methodFlags = kFlagsLegacyMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "resumeData as Memoryblock", .methodFlags = kFlagsLegacyMember},
    {.routine = RoutineOf(NoOp), .declaration = "cancel", .methodFlags = kFlagsLegacyMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "request as NSURLRequestQVZ", .methodFlags = kFlagsLegacyMember},
    {.routine = RoutineOf(ReturnFalse), .assignRoutine = RoutineOf(NoOp), .declaration = "deletesFileUponFailure as boolean", .methodFlags = kFlagsLegacyMember},
    {.routine = RoutineOf(NoOp), .declaration = "setDestination(path as string, allowOverwrite as boolean)", .methodFlags = kFlagsLegacyMember},
    {.routine = RoutineOf(NoOp), .declaration = "setDestination(path as folderitem, allowOverwrite as boolean)", .methodFlags = kFlagsLegacyMember},
};
// clang-format on

// NSURLDownloadQVZ: events, never raised on this platform.
// clang-format off
EventDefinition DownloadEvents[] = {
    {.declaration = "didBegin"},
    {.declaration = "willSendRequest(request as NSURLRequestQVZ, redirectResponse as NSURLResponseQVZ) as NSURLRequestQVZ"},
    {.declaration = "canAuthenticateAgainstProtectionSpace(protectionSpace as NSURLProtectionSpaceQVZ) as boolean"},
    {.declaration = "didReceiveAuthenticationChallenge(challenge as NSURLAuthenticationChallengeQVZ)"},
    {.declaration = "didCancelAuthenticationChallenge(challenge as NSURLAuthenticationChallengeQVZ)"},
    {.declaration = "shouldUseCredentialStorage as boolean"},
    {.declaration = "didReceiveResponse(response as NSURLResponseQVZ)"},
    {.declaration = "willResumeWithResponse(response as NSURLResponseQVZ, startingByte as Int64)"},
    {.declaration = "didReceiveDataOfLength(length as UInt64)"},
    {.declaration = "shouldDecodeSourceDataOfMIMEType(encodingType as string) as boolean"},
    {.declaration = "decideDestinationWithSuggestedFilename(filename as string)"},
    {.declaration = "didCreateDestination(path as string, file as folderitem)"},
    {.declaration = "didFinish"},
    {.declaration = "didFailWithError(error as NSErrorQVZ)"},
};
// clang-format on

// NSURLDownloadQVZ: shared methods.
// clang-format off
MethodDefinition DownloadSharedMethods[] = {
    {.routine = RoutineOf(ReturnFalse), .declaration = "canResumeDownloadDecodedWithEncodingMIMEType(MimeType as string) as boolean", .methodFlags = kFlagsLegacyMember},
};
// clang-format on

// NSURLConnectionQVZ: Handle As Integer.
// clang-format off
PropertyDefinition ConnectionProperties[] = {
    HandleProperty(),
};
// clang-format on

// NSURLConnectionQVZ: methods.
// clang-format off
MethodDefinition ConnectionMethods[] = {
    {.routine = RoutineOf(initWithRequest2), .declaration = "Constructor(request as NSURLRequestQVZ)", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(initWithRequest3), .declaration = "Constructor(request as NSURLRequestQVZ, startImmediately as boolean)", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(NoOp), .declaration = "start", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(NoOp), .declaration = "cancel", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "data as MemoryBlock", .methodFlags = kFlagsMember},
};
// clang-format on

// NSURLConnectionQVZ: events, never raised on this platform.
// clang-format off
EventDefinition ConnectionEvents[] = {
    {.declaration = "willSendRequest(request as NSURLRequestQVZ, redirectResponse as NSURLResponseQVZ) as NSURLRequestQVZ"},
    {.declaration = "canAuthenticateAgainstProtectionSpace(protectionSpace as NSURLProtectionSpaceQVZ) as boolean"},
    {.declaration = "didReceiveAuthenticationChallenge(challenge as NSURLAuthenticationChallengeQVZ)"},
    {.declaration = "willSendRequestForAuthenticationChallenge(challenge as NSURLAuthenticationChallengeQVZ)"},
    {.declaration = "didCancelAuthenticationChallenge(challenge as NSURLAuthenticationChallengeQVZ)"},
    {.declaration = "shouldUseCredentialStorage as boolean"},
    {.declaration = "didReceiveResponse(response as NSURLResponseQVZ)"},
    {.declaration = "didReceiveData(newData as Memoryblock)"},
    {.declaration = "didSendBodyData(bytesWritten as Int64, totalBytesWritten as Int64, totalBytesExpectedToWrite as Int64)"},
    {.declaration = "didFinishLoading"},
    {.declaration = "didFailWithError(error as NSErrorQVZ)"},
    {.declaration = "willCacheResponse(cachedResponse as NSCachedURLResponseQVZ) as NSCachedURLResponseQVZ"},
};
// clang-format on

// NSURLConnectionQVZ: shared methods.
// clang-format off
MethodDefinition ConnectionSharedMethods[] = {
    {.routine = RoutineOf(sendSynchronousRequest), .declaration = "sendSynchronousRequest(request as NSURLRequestQVZ, byref response as NSURLResponseQVZ, byref " "error as NSErrorQVZ) as Memoryblock", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(canHandleRequest), .declaration = "canHandleRequest(request as NSURLRequestQVZ) as boolean", .methodFlags = kFlagsMember},
};
// clang-format on

// NSURLConnectionQVZ: Deprecated = "NSURLSessionQVZ".
// clang-format off
AttributeDefinition ConnectionAttributes[] = {
    {.attributeName = "Deprecated", .attributeValue = "\"NSURLSessionQVZ\""},
};
// clang-format on

}  // namespace

ClassDefinition NSURLDownloadQVZ = {
    .recordVersion = kUnstampedRecordVersion,
    .className = "NSURLDownloadQVZ",
    .instanceSize = 8,
    .constructorRoutine = RoutineOf(NoOp),
    .destructorRoutine = RoutineOf(NoOp),
    .propertyList = DownloadProperties,
    .propertyCount = CountOf(DownloadProperties),
    .methodList = DownloadMethods,
    .methodCount = CountOf(DownloadMethods),
    .eventList = DownloadEvents,
    .eventCount = CountOf(DownloadEvents),
    .classFlags = kFlagsLegacyMember,
    .sharedMethodList = DownloadSharedMethods,
    .sharedMethodCount = CountOf(DownloadSharedMethods),
};

ClassDefinition NSURLConnectionQVZ = {
    .recordVersion = kUnstampedRecordVersion,
    .className = "NSURLConnectionQVZ",
    .instanceSize = 8,
    .constructorRoutine = RoutineOf(NSURLConnectionConstructor),
    .destructorRoutine = RoutineOf(NSURLConnectionDestructor),
    .propertyList = ConnectionProperties,
    .propertyCount = CountOf(ConnectionProperties),
    .methodList = ConnectionMethods,
    .methodCount = CountOf(ConnectionMethods),
    .eventList = ConnectionEvents,
    .eventCount = CountOf(ConnectionEvents),
    .attributeList = ConnectionAttributes,
    .attributeCount = CountOf(ConnectionAttributes),
    .classFlags = kFlagsMember,
    .sharedMethodList = ConnectionSharedMethods,
    .sharedMethodCount = CountOf(ConnectionSharedMethods),
};

}  // namespace qvz::catalogue
