// Authentication: NSURLAuthenticationChallengeQVZ, NSURLCredentialStorageQVZ,
// NSURLProtectionSpaceQVZ and NSURLCredentialQVZ.
#include "bridge/debug_trace.h"
#include "catalogue/catalogue.h"
#include "catalogue/inert_members.h"

namespace qvz::catalogue {

// Fills the constructorRoutine slot of the NSURLCredentialQVZ record. It does not read its
// argument and sets up nothing in the instance, so its one effect is the trace line. The
// "Constructor" entry in CredentialMethods is separate and points to NoOp, so calling that method
// does not lead here.
void NSURLCredentialConstructor(void*) noexcept {
  if (Tracing()) DebugLogText("NSURLCredentialConstructor");
}

// Counterpart of NSURLCredentialConstructor in the destructorRoutine slot. It has nothing to
// release because the constructor acquires nothing; a resource taken there would have to be given
// back here. Tracing is tested on each call, so switching it between the two calls leaves one
// trace line without its partner.
void NSURLCredentialDestructor(void*) noexcept {
  if (Tracing()) DebugLogText("NSURLCredentialDestructor");
}

namespace {

// Handle As Integer, the one property of the first three classes.
PropertyDefinition ChallengeProperties[] = {
    {.propertyName = "Handle", .typeName = "Integer", .propertyFlags = kFlagsProperty, .getterRoutine = QVZ_HOST_ACCESSOR, .setterRoutine = QVZ_HOST_ACCESSOR},
};
// Holds the same entry as ChallengeProperties, yet each class needs its own array: registration
// rewrites propertyFlags in place, and an array shared by several classes would go through
// AdaptFlag once for each of them. For the same reason these tables cannot be const.
PropertyDefinition CredentialStorageProperties[] = {
    {.propertyName = "Handle", .typeName = "Integer", .propertyFlags = kFlagsProperty, .getterRoutine = QVZ_HOST_ACCESSOR, .setterRoutine = QVZ_HOST_ACCESSOR},
};
// Handle names an accessor for reading and for writing. The read-only properties further down
// leave out setterRoutine, which then takes its default value.
PropertyDefinition ProtectionSpaceProperties[] = {
    {.propertyName = "Handle", .typeName = "Integer", .propertyFlags = kFlagsProperty, .getterRoutine = QVZ_HOST_ACCESSOR, .setterRoutine = QVZ_HOST_ACCESSOR},
};

// NSURLAuthenticationChallengeQVZ: methods.
MethodDefinition ChallengeMethods[] = {
    {.routine = Routine(NoOp), .declaration = "Constructor", .methodFlags = kFlagsParameterlessConstructor},
    {.routine = Routine(ReturnZero), .declaration = "failureResponse as NSURLResponseQVZ", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "proposedCredential as NSURLCredentialQVZ", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "previousFailureCount as integer", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "protectionSpace as NSURLProtectionSpaceQVZ", .methodFlags = kFlagsMember},
    {.routine = Routine(NoOp), .declaration = "cancelAuthenticationChallenge", .methodFlags = kFlagsMember},
    {.routine = Routine(NoOp), .declaration = "continueWithoutCredentialForAuthenticationChallenge", .methodFlags = kFlagsMember},
    {.routine = Routine(NoOp), .declaration = "useCredential(credential as NSURLCredentialQVZ)", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "error as NSErrorQVZ", .methodFlags = kFlagsMember},
};

// NSURLCredentialStorageQVZ: methods and shared methods.
MethodDefinition CredentialStorageMethods[] = {
    {.routine = Routine(NoOp), .declaration = "Constructor", .methodFlags = kFlagsParameterlessConstructor},
    {.routine = Routine(ReturnZero), .declaration = "defaultCredentialForProtectionSpace(space as NSURLProtectionSpaceQVZ) as NSURLCredentialQVZ", .methodFlags = kFlagsMember},
};
// Kept apart from the instance methods because the class record has a separate list and count for
// shared ones. The routine returns zero, which is nil for an object result, so callers of
// sharedCredentialStorage get no instance and must test for that before using it.
MethodDefinition CredentialStorageSharedMethods[] = {
    {.routine = Routine(ReturnZero), .declaration = "sharedCredentialStorage as NSURLCredentialStorageQVZ", .methodFlags = kFlagsMember},
};

// NSURLProtectionSpaceQVZ: methods.
MethodDefinition ProtectionSpaceMethods[] = {
    {.routine = Routine(NoOp), .declaration = "Constructor", .methodFlags = kFlagsParameterlessConstructor},
    {.routine = Routine(ReturnZero), .declaration = "proxyType as string", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "protocol as string", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "authenticationMethod as string", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "realm as string", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "host as string", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnFalse), .declaration = "receivesCredentialSecurely as boolean", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnFalse), .declaration = "isProxy as boolean", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "port as integer", .methodFlags = kFlagsMember},
};

// NSURLProtectionSpaceQVZ: the protocol and method names, nil strings here.
MethodDefinition ProtectionSpaceSharedMethods[] = {
    {.routine = Routine(ReturnZero), .declaration = "NSURLProtectionSpaceHTTP as String", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "NSURLProtectionSpaceHTTPS as String", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "NSURLProtectionSpaceFTP as String", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "NSURLProtectionSpaceHTTPProxy as String", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "NSURLProtectionSpaceHTTPSProxy as String", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "NSURLProtectionSpaceFTPProxy as String", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "NSURLProtectionSpaceSOCKSProxy as String", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "NSURLAuthenticationMethodDefault as String", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "NSURLAuthenticationMethodHTTPBasic as String", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "NSURLAuthenticationMethodHTTPDigest as String", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "NSURLAuthenticationMethodHTMLForm as String", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "NSURLAuthenticationMethodNTLM as String", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "NSURLAuthenticationMethodNegotiate as String", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "NSURLAuthenticationMethodClientCertificate as String", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "NSURLAuthenticationMethodServerTrust as String", .methodFlags = kFlagsMember},
};

// NSURLCredentialQVZ: Handle and the read-only parts of a credential.
PropertyDefinition CredentialProperties[] = {
    {.propertyName = "Handle", .typeName = "Integer", .propertyFlags = kFlagsProperty, .getterRoutine = QVZ_HOST_ACCESSOR, .setterRoutine = QVZ_HOST_ACCESSOR},
    {.propertyName = "user", .typeName = "String", .propertyFlags = kFlagsProperty, .getterRoutine = Routine(ReturnZero)},
    {.propertyName = "password", .typeName = "String", .propertyFlags = kFlagsProperty, .getterRoutine = Routine(ReturnZero)},
    {.propertyName = "hasPassword", .typeName = "Boolean", .propertyFlags = kFlagsProperty, .getterRoutine = Routine(ReturnFalse)},
    {.propertyName = "persistence", .typeName = "Integer", .propertyFlags = kFlagsProperty, .getterRoutine = Routine(ReturnZero)},
    {.propertyName = "HasIdentity", .typeName = "Boolean", .propertyFlags = kFlagsProperty, .getterRoutine = Routine(ReturnFalse)},
    {.propertyName = "CertificateCount", .typeName = "Integer", .propertyFlags = kFlagsProperty, .getterRoutine = Routine(ReturnZero)},
};

// NSURLCredentialQVZ: methods.
MethodDefinition CredentialMethods[] = {
    {.routine = Routine(ReturnZero), .declaration = "copy as NSURLCredentialQVZ", .methodFlags = kFlagsMember},
    {.routine = Routine(NoOp), .declaration = "Constructor", .methodFlags = kFlagsParameterlessConstructor},
};

// NSURLCredentialQVZ: persistence values.
ConstantDefinition CredentialConstants[] = {
    {.declaration = "NSURLCredentialPersistenceNone = 0"},
    {.declaration = "NSURLCredentialPersistenceForSession = 1"},
    {.declaration = "NSURLCredentialPersistencePermanent = 2"},
};

// NSURLCredentialQVZ.Debugging: Hidden, with an empty value.
AttributeDefinition DebuggingAttributes[] = {
    {.attributeName = "Hidden", .attributeValue = ""},
};

// NSURLCredentialQVZ: the shared property that switches the trace at run time.
PropertyDefinition CredentialSharedProperties[] = {
    {.propertyName = "Debugging", .typeName = "Boolean", .propertyFlags = kFlagsHiddenSharedProperty, .getterRoutine = Routine(DebuggingGetter), .setterRoutine = Routine(DebuggingSetter), .attributeCount = CountOf(DebuggingAttributes), .attributeList = DebuggingAttributes},
};

// NSURLCredentialQVZ: shared factory methods, nil on this platform.
MethodDefinition CredentialSharedMethods[] = {
    {.routine = Routine(ReturnZero), .declaration = "credential(User as string, password as string, persistence as integer = 0) as NSURLCredentialQVZ", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "credentialWithPKCS12(Data as MemoryBlock, Password as String = \"\") as NSURLCredentialQVZ", .methodFlags = kFlagsMember},
    {.routine = Routine(ReturnZero), .declaration = "credentialWithPEM(Data as MemoryBlock, Password as String = \"\") as NSURLCredentialQVZ", .methodFlags = kFlagsLegacyMember},
    {.routine = Routine(ReturnZero), .declaration = "credentialWithTrustingServer(ProtectionSpace as NSURLProtectionSpaceQVZ) as NSURLCredentialQVZ", .methodFlags = kFlagsMember},
};

}  // namespace

// Defined outside the unnamed namespace so that other source files can refer to the record, while
// the lists it points to stay local. Those lists have static storage, so the pointers stay valid
// for the life of the plugin. The record version is a placeholder that RegisterClassDefinition
// overwrites, and the instance size of 8 is rounded to 16 there. CountOf takes each count from its
// array, so a new entry needs no second edit. This class has no shared members and leaves those
// fields at their defaults.
ClassDefinition NSURLAuthenticationChallengeQVZ = {
    .recordVersion = kUnstampedRecordVersion,
    .className = "NSURLAuthenticationChallengeQVZ",
    .instanceSize = 8,
    .constructorRoutine = Routine(NoOp),
    .destructorRoutine = Routine(NoOp),
    .propertyList = ChallengeProperties,
    .propertyCount = CountOf(ChallengeProperties),
    .methodList = ChallengeMethods,
    .methodCount = CountOf(ChallengeMethods),
    .classFlags = kFlagsMember,
};

// Adds a shared method list to the layout used for the challenge class. A list and its count
// belong together, because AdaptEachFlag walks exactly as many records as the count states: two
// instance methods and one shared method here. Designated initializers must follow the order in
// which the fields are declared, which is why the shared list comes after classFlags and not
// beside methodList.
ClassDefinition NSURLCredentialStorageQVZ = {
    .recordVersion = kUnstampedRecordVersion,
    .className = "NSURLCredentialStorageQVZ",
    .instanceSize = 8,
    .constructorRoutine = Routine(NoOp),
    .destructorRoutine = Routine(NoOp),
    .propertyList = CredentialStorageProperties,
    .propertyCount = CountOf(CredentialStorageProperties),
    .methodList = CredentialStorageMethods,
    .methodCount = CountOf(CredentialStorageMethods),
    .classFlags = kFlagsMember,
    .sharedMethodList = CredentialStorageSharedMethods,
    .sharedMethodCount = CountOf(CredentialStorageSharedMethods),
};

// Registration rewrites 26 flag fields for this class: its own, one property, nine methods and
// fifteen shared methods. The protocol and authentication names are shared methods and not
// constants, so each use is a call. All fifteen return the same zero as the instance methods
// protocol and authenticationMethod, so comparing those results cannot tell one protocol or method
// from another.
ClassDefinition NSURLProtectionSpaceQVZ = {
    .recordVersion = kUnstampedRecordVersion,
    .className = "NSURLProtectionSpaceQVZ",
    .instanceSize = 8,
    .constructorRoutine = Routine(NoOp),
    .destructorRoutine = Routine(NoOp),
    .propertyList = ProtectionSpaceProperties,
    .propertyCount = CountOf(ProtectionSpaceProperties),
    .methodList = ProtectionSpaceMethods,
    .methodCount = CountOf(ProtectionSpaceMethods),
    .classFlags = kFlagsMember,
    .sharedMethodList = ProtectionSpaceSharedMethods,
    .sharedMethodCount = CountOf(ProtectionSpaceSharedMethods),
};

// The one class here whose constructor and destructor slots trace, and the only one with constants
// and a shared property. The tree is three levels deep at Debugging: class record, shared property
// record, then the attribute list it points to. Flag adaptation covers the class, seven
// properties, two methods, one shared property and four shared methods, 15 fields in all;
// constants and attributes pass to the host as written. The shared factories return nil, but the
// "Constructor" method is still declared, and its routine does nothing.
ClassDefinition NSURLCredentialQVZ = {
    .recordVersion = kUnstampedRecordVersion,
    .className = "NSURLCredentialQVZ",
    .instanceSize = 8,
    .constructorRoutine = Routine(NSURLCredentialConstructor),
    .destructorRoutine = Routine(NSURLCredentialDestructor),
    .propertyList = CredentialProperties,
    .propertyCount = CountOf(CredentialProperties),
    .methodList = CredentialMethods,
    .methodCount = CountOf(CredentialMethods),
    .constantList = CredentialConstants,
    .constantCount = CountOf(CredentialConstants),
    .classFlags = kFlagsMember,
    .sharedPropertyList = CredentialSharedProperties,
    .sharedPropertyCount = CountOf(CredentialSharedProperties),
    .sharedMethodList = CredentialSharedMethods,
    .sharedMethodCount = CountOf(CredentialSharedMethods),
};

}  // namespace qvz::catalogue
