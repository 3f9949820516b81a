// Authentication: NSURLAuthenticationChallengeQVZ, NSURLCredentialStorageQVZ,
// NSURLProtectionSpaceQVZ and NSURLCredentialQVZ.
#include "bridge/debug_trace.h"
#include "catalogue/catalogue.h"
#include "catalogue/inert_members.h"

namespace qvz::catalogue {

void NSURLCredentialConstructor(void*) noexcept {
  if (Tracing()) DebugLogText("NSURLCredentialConstructor");
}

void NSURLCredentialDestructor(void*) noexcept {
  if (Tracing()) DebugLogText("NSURLCredentialDestructor");
}

namespace {

// Handle As Integer, the one property of the first three classes.
// clang-format off
PropertyDefinition ChallengeProperties[] = {
    HandleProperty(),
};
// clang-format on
// clang-format off
PropertyDefinition CredentialStorageProperties[] = {
    HandleProperty(),
};
// clang-format on
// clang-format off
PropertyDefinition ProtectionSpaceProperties[] = {
    HandleProperty(),
};
// clang-format on

// NSURLAuthenticationChallengeQVZ: methods.
// clang-format off
MethodDefinition ChallengeMethods[] = {
    {.routine = RoutineOf(NoOp), .declaration = "Constructor", .methodFlags = kFlagsParameterlessConstructor},
    {.routine = RoutineOf(ReturnZero), .declaration = "failureResponse as NSURLResponseQVZ", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "proposedCredential as NSURLCredentialQVZ", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "previousFailureCount as integer", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "protectionSpace as NSURLProtectionSpaceQVZ", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(NoOp), .declaration = "cancelAuthenticationChallenge", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(NoOp), .declaration = "continueWithoutCredentialForAuthenticationChallenge", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(NoOp), .declaration = "useCredential(credential as NSURLCredentialQVZ)", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "error as NSErrorQVZ", .methodFlags = kFlagsMember},
};
// clang-format on

// NSURLCredentialStorageQVZ: methods and shared methods.
// clang-format off
MethodDefinition CredentialStorageMethods[] = {
    {.routine = RoutineOf(NoOp), .declaration = "Constructor", .methodFlags = kFlagsParameterlessConstructor},
    {.routine = RoutineOf(ReturnZero), .declaration = "defaultCredentialForProtectionSpace(space as NSURLProtectionSpaceQVZ) as NSURLCredentialQVZ", .methodFlags = kFlagsMember},
};
// clang-format on
// clang-format off
MethodDefinition CredentialStorageSharedMethods[] = {
    {.routine = RoutineOf(ReturnZero), .declaration = "sharedCredentialStorage as NSURLCredentialStorageQVZ", .methodFlags = kFlagsMember},
};
// clang-format on

// NSURLProtectionSpaceQVZ: methods.
// clang-format off
MethodDefinition ProtectionSpaceMethods[] = {
    {.routine = RoutineOf(NoOp), .declaration = "Constructor", .methodFlags = kFlagsParameterlessConstructor},
    {.routine = RoutineOf(ReturnZero), .declaration = "proxyType as string", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "protocol as string", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "authenticationMethod as string", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "realm as string", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "host as string", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnFalse), .declaration = "receivesCredentialSecurely as boolean", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnFalse), .declaration = "isProxy as boolean", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "port as integer", .methodFlags = kFlagsMember},
};
// clang-format on

// NSURLProtectionSpaceQVZ: the protocol and method names, nil strings here.
// clang-format off
MethodDefinition ProtectionSpaceSharedMethods[] = {
    {.routine = RoutineOf(ReturnZero), .declaration = "NSURLProtectionSpaceHTTP as String", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "NSURLProtectionSpaceHTTPS as String", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "NSURLProtectionSpaceFTP as String", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "NSURLProtectionSpaceHTTPProxy as String", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "NSURLProtectionSpaceHTTPSProxy as String", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "NSURLProtectionSpaceFTPProxy as String", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "NSURLProtectionSpaceSOCKSProxy as String", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "NSURLAuthenticationMethodDefault as String", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "NSURLAuthenticationMethodHTTPBasic as String", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "NSURLAuthenticationMethodHTTPDigest as String", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "NSURLAuthenticationMethodHTMLForm as String", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "NSURLAuthenticationMethodNTLM as String", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "NSURLAuthenticationMethodNegotiate as String", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "NSURLAuthenticationMethodClientCertificate as String", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "NSURLAuthenticationMethodServerTrust as String", .methodFlags = kFlagsMember},
};
// clang-format on

// NSURLCredentialQVZ: Handle and the read-only parts of a credential.
// clang-format off
PropertyDefinition CredentialProperties[] = {
    HandleProperty(),
    {.propertyName = "user", .typeName = "String", .propertyFlags = kFlagsProperty, .getterRoutine = RoutineOf(ReturnZero)},
    {.propertyName = "password", .typeName = "String", .propertyFlags = kFlagsProperty, .getterRoutine = RoutineOf(ReturnZero)},
    {.propertyName = "hasPassword", .typeName = "Boolean", .propertyFlags = kFlagsProperty, .getterRoutine = RoutineOf(ReturnFalse)},
    {.propertyName = "persistence", .typeName = "Integer", .propertyFlags = kFlagsProperty, .getterRoutine = RoutineOf(ReturnZero)},
    {.propertyName = "HasIdentity", .typeName = "Boolean", .propertyFlags = kFlagsProperty, .getterRoutine = RoutineOf(ReturnFalse)},
    {.propertyName = "CertificateCount", .typeName = "Integer", .propertyFlags = kFlagsProperty, .getterRoutine = RoutineOf(ReturnZero)},
};
// clang-format on

// NSURLCredentialQVZ: methods.
// clang-format off
MethodDefinition CredentialMethods[] = {
    {.routine = RoutineOf(ReturnZero), .declaration = "copy as NSURLCredentialQVZ", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(NoOp), .declaration = "Constructor", .methodFlags = kFlagsParameterlessConstructor},
};
// clang-format on

// NSURLCredentialQVZ: persistence values.
// clang-format off
ConstantDefinition CredentialConstants[] = {
    {.declaration = "NSURLCredentialPersistenceNone = 0"},
    {.declaration = "NSURLCredentialPersistenceForSession = 1"},
    {.declaration = "NSURLCredentialPersistencePermanent = 2"},
};
// clang-format on

// NSURLCredentialQVZ.Debugging: Hidden, with an empty value.
// clang-format off
AttributeDefinition DebuggingAttributes[] = {
    {.attributeName = "Hidden", .attributeValue = ""},
};
// clang-format on

// NSURLCredentialQVZ: the shared property that switches the trace at run time.
// clang-format off
PropertyDefinition CredentialSharedProperties[] = {
    {.propertyName = "Debugging", .typeName = "Boolean", .propertyFlags = kFlagsHiddenSharedProperty, .getterRoutine = RoutineOf(DebuggingGetter), .setterRoutine = RoutineOf(DebuggingSetter), .attributeCount = CountOf(DebuggingAttributes), .attributeList = DebuggingAttributes},
};
// clang-format on

// NSURLCredentialQVZ: shared factory methods, nil on this platform.
// clang-format off
MethodDefinition CredentialSharedMethods[] = {
    {.routine = RoutineOf(ReturnZero), .declaration = "credential(User as string, password as string, persistence as integer = 0) as NSURLCredentialQVZ", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "credentialWithPKCS12(Data as MemoryBlock, Password as String = \"\") as NSURLCredentialQVZ", .methodFlags = kFlagsMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "credentialWithPEM(Data as MemoryBlock, Password as String = \"\") as NSURLCredentialQVZ", .methodFlags = kFlagsLegacyMember},
    {.routine = RoutineOf(ReturnZero), .declaration = "credentialWithTrustingServer(ProtectionSpace as NSURLProtectionSpaceQVZ) as NSURLCredentialQVZ", .methodFlags = kFlagsMember},
};
// clang-format on

}  // namespace

ClassDefinition NSURLAuthenticationChallengeQVZ = {
    .recordVersion = kUnstampedRecordVersion,
    .className = "NSURLAuthenticationChallengeQVZ",
    .instanceSize = 8,
    .constructorRoutine = RoutineOf(NoOp),
    .destructorRoutine = RoutineOf(NoOp),
    .propertyList = ChallengeProperties,
    .propertyCount = CountOf(ChallengeProperties),
    .methodList = ChallengeMethods,
    .methodCount = CountOf(ChallengeMethods),
    .classFlags = kFlagsMember,
};

ClassDefinition NSURLCredentialStorageQVZ = {
    .recordVersion = kUnstampedRecordVersion,
    .className = "NSURLCredentialStorageQVZ",
    .instanceSize = 8,
    .constructorRoutine = RoutineOf(NoOp),
    .destructorRoutine = RoutineOf(NoOp),
    .propertyList = CredentialStorageProperties,
    .propertyCount = CountOf(CredentialStorageProperties),
    .methodList = CredentialStorageMethods,
    .methodCount = CountOf(CredentialStorageMethods),
    .classFlags = kFlagsMember,
    .sharedMethodList = CredentialStorageSharedMethods,
    .sharedMethodCount = CountOf(CredentialStorageSharedMethods),
};

ClassDefinition NSURLProtectionSpaceQVZ = {
    .recordVersion = kUnstampedRecordVersion,
    .className = "NSURLProtectionSpaceQVZ",
    .instanceSize = 8,
    .constructorRoutine = RoutineOf(NoOp),
    .destructorRoutine = RoutineOf(NoOp),
    .propertyList = ProtectionSpaceProperties,
    .propertyCount = CountOf(ProtectionSpaceProperties),
    .methodList = ProtectionSpaceMethods,
    .methodCount = CountOf(ProtectionSpaceMethods),
    .classFlags = kFlagsMember,
    .sharedMethodList = ProtectionSpaceSharedMethods,
    .sharedMethodCount = CountOf(ProtectionSpaceSharedMethods),
};

ClassDefinition NSURLCredentialQVZ = {
    .recordVersion = kUnstampedRecordVersion,
    .className = "NSURLCredentialQVZ",
    .instanceSize = 8,
    .constructorRoutine = RoutineOf(NSURLCredentialConstructor),
    .destructorRoutine = RoutineOf(NSURLCredentialDestructor),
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
