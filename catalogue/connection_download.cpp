// Connection and download: NSURLDownloadQVZ and NSURLConnectionQVZ.
#include "catalogue/connection_download.h"

#include "bridge/debug_trace.h"
#include "catalogue/catalogue.h"
#include "catalogue/inert_members.h"

namespace qvz::catalogue {
namespace {

// Settles a constructor call with a single exception. A Handle already set at offset 48 brings the
// UnsupportedOperationException and ends the routine there; a zero Handle falls through to the
// NilObjectException. It takes no request argument, so the outcome rests on the Handle alone.
void RefuseNilRequest(void* instance) noexcept {
  // The return is needed because raising hands control back to this code: without it an
  // initialised object would get a second exception on top of the first.
  if (RefuseIfInitialised(instance, kFixedHandleOffset)) return;
  // Traced only on the nil path, so a trace that shows a constructor's name without this pair
  // after it points to an object whose Handle was already set.
  if (Tracing()) DebugLogTextPair("r", "is nil");
  RaiseNamedLiteral("NilObjectException", kNilRequestMessage);
}

// The connection constructors with the trace on: their line, then the refusal.
// Out of line, so that the untraced refusal keeps no register across a call.
[[gnu::cold, gnu::noinline]] void TraceAndRefuseNilRequest(const char* routine, void* instance) noexcept {
  // The name goes out before the refusal, so the trace shows which constructor was called
  // whichever of the two exceptions follows.
  DebugLogText(routine);
  RefuseNilRequest(instance);
}

// Releases the object in a byref slot and leaves nil there.
void ClearSlot(HostObject* slot) noexcept {
  // The slot pointer is tested before it is read, so a caller may pass no slot at all. A slot that
  // already holds nil is left alone, and nothing is unlocked for it.
  if (slot == nullptr || *slot == nullptr) return;
  // The reference held by the slot is given up before the pointer is overwritten, as afterwards
  // nothing here could reach the object. Storing nil next also makes a repeat harmless: if both
  // byref arguments named one variable, the second call would find nil and return without
  // unlocking twice.
  host::REALUnlockObject(*slot);
  *slot = nullptr;
}

}  // namespace

// Runs as the class's constructorRoutine, apart from the two declared Constructor overloads, which
// go to initWithRequest2 and initWithRequest3. It leaves the instance data as it finds it, so the
// Handle test in those overloads sees whatever value was there before.
void NSURLConnectionConstructor(void*) noexcept {
  if (Tracing()) DebugLogText("NSURLConnectionConstructor");
}

// Counterpart of the constructor routine: it writes its trace line and releases nothing, as no
// routine here stores anything in the Handle.
void NSURLConnectionDestructor(void*) noexcept {
  if (Tracing()) DebugLogText("NSURLConnectionDestructor");
}

// Serves the Constructor overload that takes only a request. The request is left unnamed because
// its value plays no part: a call with a valid object and a call with nil are refused alike.
void initWithRequest2(void* instance, HostObject) noexcept {
  // The traced path returns the helper's void result, so the refusal below is not reached as well
  // and the exception is raised once, not twice.
  if (Tracing()) return TraceAndRefuseNilRequest("initWithRequest2", instance);
  RefuseNilRequest(instance);
}

// Serves the overload with startImmediately, which arrives as one byte and is ignored, since no
// connection is made that could start. Otherwise it behaves as initWithRequest2 does, under its
// own name in the trace.
void initWithRequest3(void* instance, HostObject, std::uint8_t) noexcept {
  if (Tracing()) return TraceAndRefuseNilRequest("initWithRequest3", instance);
  RefuseNilRequest(instance);
}

// Loads nothing and answers nil for the Memoryblock. Both byref arguments are outputs, so they are
// emptied even though no request is sent; a caller that reuses variables from an earlier call then
// finds nil in them, not the old response or error.
HostObject sendSynchronousRequest(HostObject, HostObject* responseSlot, HostObject* errorSlot) noexcept {
  if (Tracing()) DebugLogText("sendSynchronousRequest");
  ClearSlot(errorSlot);
  ClearSlot(responseSlot);
  // The caller gets nil data together with a nil error, so the error argument can't be used to
  // tell that nothing was loaded.
  return nullptr;
}

// Gives the same answer for every request, nil included, without looking at it. This agrees with
// the constructors, which refuse every request too.
bool canHandleRequest(HostObject) noexcept {
  if (Tracing()) DebugLogText("canHandleRequest");
  return false;
}

// Makes the same two-step decision as RefuseNilRequest, but writes no trace lines of its own. The
// Handle is tested first, so an initialised download reports the repeated construction and not the
// nil request.
void DownloadInitWithRequest(void* instance, HostObject) noexcept {
  if (RefuseIfInitialised(instance, kFixedHandleOffset)) return;
  RaiseNamedLiteral("NilObjectException", kNilRequestMessage);
}

// Stands behind both resumeData overloads. The path is a folderitem in one and a string in the
// other, so it is taken as an untyped pointer and never read.
void DownloadInitWithResumeData(void* instance, HostObject resumeData, void*) noexcept {
  if (RefuseIfInitialised(instance, kFixedHandleOffset)) return;
  // Resume data that isn't nil is accepted quietly: the routine returns without an exception and
  // without setting the Handle. A second constructor call on that object therefore passes the
  // guard again.
  if (resumeData == nullptr) RaiseNamedLiteral("NilObjectException", kNilResumeDataMessage);
}

namespace {

// NSURLDownloadQVZ: Handle As Integer.
PropertyDefinition DownloadProperties[] = {
    {.propertyName = "Handle", .typeName = "Integer", .propertyFlags = kFlagsLegacyProperty, .getterRoutine = QVZ_HOST_ACCESSOR, .setterRoutine = QVZ_HOST_ACCESSOR},
};

// NSURLDownloadQVZ: methods; deletesFileUponFailure also takes an assignment.
MethodDefinition DownloadMethods[] = {
    {.routine = Routine(DownloadInitWithResumeData), .declaration = "Constructor(resumeData as Memoryblock, path as folderitem)", .methodFlags = kFlagsLegacyMember},
    {.routine = Routine(DownloadInitWithResumeData), .declaration = "Constructor(resumeData as Memoryblock, path as string)", .methodFlags = kFlagsLegacyMember},
    {.routine = Routine(DownloadInitWithRequest), .declaration = "Constructor(request as NSURLRequestQVZ)", .methodFlags = kFlagsLegacyMember},
    {.routine = Routine(ReturnZero), .declaration = "resumeData as Memoryblock", .methodFlags = kFlagsLegacyMember},
    {.routine = Routine(NoOp), .declaration = "cancel", .methodFlags = kFlagsLegacyMember},
    {.routine = Routine(ReturnZero), .declaration = "request as NSURLRequestQVZ", .methodFlags = kFlagsLegacyMember},
    {.routine = Routine(ReturnFalse), .assignRoutine = Routine(NoOp), .declaration = "deletesFileUponFailure as boolean", .methodFlags = kFlagsLegacyMember},
    {.routine = Routine(NoOp), .declaration = "setDestination(path as string, allowOverwrite as boolean)", .methodFlags = kFlagsLegacyMember},
    {.routine = Routine(NoOp), .declaration = "setDestination(path as folderitem, allowOverwrite as boolean)", .methodFlags = kFlagsLegacyMember},
};

// NSURLDownloadQVZ: events, never raised on this platform.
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

// NSURLDownloadQVZ: shared methods.
MethodDefinition DownloadSharedMethods[] = {
    {.routine = Routine(ReturnFalse), .declaration = "canResumeDownloadDecodedWithEncodingMIMEType(MimeType as string) as boolean", .methodFlags = kFlagsLegacyMember},
};

// NSURLConnectionQVZ: Handle As Integer.
PropertyDefinition ConnectionProperties[] = {
    {.propertyName = "Handle", .typeName = "Integer", .propertyFlags = kFlagsProperty, .getterRoutine = QVZ_HOST_ACCESSOR, .setterRoutine = QVZ_HOST_ACCESSOR},
};

// NSURLConnectionQVZ: methods.
MethodDefinition ConnectionMethods[] = {
    {.routine = Routine(initWithRequest2), .declaration = "Constructor(request as NSURLRequestQVZ)", .methodFlags = kFlagsMember},
    {.routine = Routine(initWithRequest3), .declaration = "Constructor(request as NSURLRequestQVZ, startImmediately as boolean)", .methodFlags = kFlagsMember},
    {.routine = Routine(NoOp), .declaration = "start", .methodFlags = kFlagsMember},
    {.routine = Routine(NoOp), .declaration = "cancel", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "data as MemoryBlock", .methodFlags = kFlagsMember},
};

// NSURLConnectionQVZ: events, never raised on this platform.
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

// NSURLConnectionQVZ: shared methods.
MethodDefinition ConnectionSharedMethods[] = {
    {.routine = Routine(sendSynchronousRequest), .declaration = "sendSynchronousRequest(request as NSURLRequestQVZ, byref response as NSURLResponseQVZ, byref error as NSErrorQVZ) as Memoryblock", .methodFlags = kFlagsMember},
    {.routine = Routine(canHandleRequest), .declaration = "canHandleRequest(request as NSURLRequestQVZ) as boolean", .methodFlags = kFlagsMember},
};

// NSURLConnectionQVZ: Deprecated = "NSURLSessionQVZ".
AttributeDefinition ConnectionAttributes[] = {
    {.attributeName = "Deprecated", .attributeValue = "\"NSURLSessionQVZ\""},
};

}  // namespace

// The 8 bytes of instance data hold just the Handle, which the constructors read at bytes 48 to 55
// of the instance. The counts are taken from the arrays, here 9 methods and 14 events, so a record
// added to a list is counted without a change here. Both the class and its members carry the
// legacy flags.
ClassDefinition NSURLDownloadQVZ = {
    .recordVersion = kUnstampedRecordVersion,
    .className = "NSURLDownloadQVZ",
    .instanceSize = 8,
    .constructorRoutine = Routine(NoOp),
    .destructorRoutine = Routine(NoOp),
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

// Laid out like the download class, with the Handle as its only instance data, but it has its own
// tracing constructor and destructor routines and the plain member flags. It is also the one class
// here with an attribute list, which marks it as deprecated and names NSURLSessionQVZ.
ClassDefinition NSURLConnectionQVZ = {
    .recordVersion = kUnstampedRecordVersion,
    .className = "NSURLConnectionQVZ",
    .instanceSize = 8,
    .constructorRoutine = Routine(NSURLConnectionConstructor),
    .destructorRoutine = Routine(NSURLConnectionDestructor),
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
