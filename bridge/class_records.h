// The class description records the host reads at "PluginRegisterClass".
//
// 64-bit little-endian, every field in an 8-byte slot, texts NUL-terminated
// ASCII. The records are writable statics: registration adapts a few fields in
// place and the host writes `instanceOffset` back, so they never move.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvz {

// Address of a plugin routine as the host stores it: 0 for none, all-ones for
// an accessor the host serves itself from InstanceData. Tables write a direct
// cast, `Routine(NoOp)`, so the compiler folds each address into the image.
using Routine = void*;

// Getter or setter that the host serves itself at `fieldOffset` in InstanceData.
// A macro, like SQLite's SQLITE_TRANSIENT: the cast of a literal is an address
// constant, where a constexpr value cannot hold a pointer made from an integer.
#define QVZ_HOST_ACCESSOR (reinterpret_cast<::qvz::Routine>(UINTPTR_MAX))

// Bits of the compatibility flags. Their meaning is the host's; the names say
// where the catalogue sets them and what the registration rules test.
inline constexpr std::uint32_t kFlagProperty = 0x2;    // every property
inline constexpr std::uint32_t kFlagMember = 0x4;      // every record without the legacy bits
inline constexpr std::uint32_t kFlagLegacyBit3 = 0x8;  // the three legacy bits, set together
inline constexpr std::uint32_t kFlagLegacyBit8 = 0x100;
inline constexpr std::uint32_t kFlagLegacyBit9 = 0x200;
inline constexpr std::uint32_t kFlagHidden = 0x20;                    // the hidden shared property
inline constexpr std::uint32_t kFlagParameterlessConstructor = 0x80;  // a bare "Constructor"
inline constexpr std::uint32_t kFlagLegacyExempt = 0x400;             // keeps the legacy bits on every host
inline constexpr std::uint32_t kFlagObsolete = 0x40000;               // in no record of this catalogue

// Rewritten into kFlagMember for hosts before 2020.02.
inline constexpr std::uint32_t kFlagsLegacy = kFlagLegacyBit3 | kFlagLegacyBit8 | kFlagLegacyBit9;

// The combinations the catalogue uses.
inline constexpr std::uint32_t kFlagsMember = kFlagMember;
inline constexpr std::uint32_t kFlagsParameterlessConstructor = kFlagMember | kFlagParameterlessConstructor;
inline constexpr std::uint32_t kFlagsLegacyMember = kFlagsLegacy;
inline constexpr std::uint32_t kFlagsProperty = kFlagMember | kFlagProperty;
inline constexpr std::uint32_t kFlagsLegacyProperty = kFlagsLegacy | kFlagProperty;
inline constexpr std::uint32_t kFlagsHiddenSharedProperty = kFlagsProperty | kFlagHidden;

// The record version a static record carries until registration stamps it.
inline constexpr std::uint32_t kUnstampedRecordVersion = 15;

struct AttributeDefinition {
  const char* attributeName = {};
  const char* attributeValue = {};  // may be empty, never null
};

struct ConstantDefinition {
  const char* declaration = {};  // "name = value"
  std::uintptr_t reserved[4] = {};
};

struct EventDefinition {
  const char* declaration = {};
  std::uintptr_t reserved[3] = {};
};

struct MethodDefinition {
  Routine routine = {};
  Routine assignRoutine = {};
  const char* declaration = {};
  std::uint32_t methodFlags = {};
  std::uint32_t methodFlagsHigh = {};  // rest of the flags slot, 0
  std::uintptr_t reserved[2] = {};
};

struct PropertyDefinition {
  std::uintptr_t reserved0 = {};
  const char* propertyName = {};
  const char* typeName = {};
  std::uint32_t propertyFlags = {};
  std::uint32_t propertyFlagsHigh = {};  // rest of the flags slot, 0
  Routine getterRoutine = {};
  Routine setterRoutine = {};
  std::int64_t fieldOffset = {};
  std::uintptr_t reserved1[3] = {};
  std::int64_t attributeCount = {};
  AttributeDefinition* attributeList = {};
};

struct ClassDefinition {
  std::uint32_t recordVersion = {};
  std::uint32_t recordVersionHigh = {};  // rest of the version slot, 0
  const char* className = {};
  const char* superclassName = {};
  std::int64_t instanceSize = {};
  std::int64_t instanceOffset = {};  // written by the host
  Routine constructorRoutine = {};
  Routine destructorRoutine = {};
  PropertyDefinition* propertyList = {};
  std::int64_t propertyCount = {};
  MethodDefinition* methodList = {};
  std::int64_t methodCount = {};
  EventDefinition* eventList = {};
  std::int64_t eventCount = {};
  std::uintptr_t reserved0[3] = {};
  AttributeDefinition* attributeList = {};
  std::int64_t attributeCount = {};
  ConstantDefinition* constantList = {};
  std::int64_t constantCount = {};
  std::uint32_t classFlags = {};
  std::uint32_t classFlagsHigh = {};  // rest of the flags slot, 0
  PropertyDefinition* sharedPropertyList = {};
  std::int64_t sharedPropertyCount = {};
  MethodDefinition* sharedMethodList = {};
  std::int64_t sharedMethodCount = {};
  std::uintptr_t reserved1[4] = {};
};

static_assert(kFlagsParameterlessConstructor == 0x84 && kFlagsLegacyMember == 0x308 && kFlagsProperty == 0x6 &&
                  kFlagsLegacyProperty == 0x30A && kFlagsHiddenSharedProperty == 0x26,
              "the values the host receives");

// The host reads these by offset: any drift is a broken plugin.
static_assert(sizeof(void*) == 8, "the record format is 64-bit only");

static_assert(sizeof(AttributeDefinition) == 16);
static_assert(offsetof(AttributeDefinition, attributeName) == 0);
static_assert(offsetof(AttributeDefinition, attributeValue) == 8);

static_assert(sizeof(ConstantDefinition) == 40);
static_assert(offsetof(ConstantDefinition, declaration) == 0);

static_assert(sizeof(EventDefinition) == 32);
static_assert(offsetof(EventDefinition, declaration) == 0);

static_assert(sizeof(MethodDefinition) == 48);
static_assert(offsetof(MethodDefinition, routine) == 0);
static_assert(offsetof(MethodDefinition, assignRoutine) == 8);
static_assert(offsetof(MethodDefinition, declaration) == 16);
static_assert(offsetof(MethodDefinition, methodFlags) == 24);
static_assert(offsetof(MethodDefinition, reserved) == 32);

static_assert(sizeof(PropertyDefinition) == 96);
static_assert(offsetof(PropertyDefinition, propertyName) == 8);
static_assert(offsetof(PropertyDefinition, typeName) == 16);
static_assert(offsetof(PropertyDefinition, propertyFlags) == 24);
static_assert(offsetof(PropertyDefinition, getterRoutine) == 32);
static_assert(offsetof(PropertyDefinition, setterRoutine) == 40);
static_assert(offsetof(PropertyDefinition, fieldOffset) == 48);
static_assert(offsetof(PropertyDefinition, reserved1) == 56);
static_assert(offsetof(PropertyDefinition, attributeCount) == 80);
static_assert(offsetof(PropertyDefinition, attributeList) == 88);

static_assert(sizeof(ClassDefinition) == 232);
static_assert(offsetof(ClassDefinition, recordVersion) == 0);
static_assert(offsetof(ClassDefinition, className) == 8);
static_assert(offsetof(ClassDefinition, superclassName) == 16);
static_assert(offsetof(ClassDefinition, instanceSize) == 24);
static_assert(offsetof(ClassDefinition, instanceOffset) == 32);
static_assert(offsetof(ClassDefinition, constructorRoutine) == 40);
static_assert(offsetof(ClassDefinition, destructorRoutine) == 48);
static_assert(offsetof(ClassDefinition, propertyList) == 56);
static_assert(offsetof(ClassDefinition, propertyCount) == 64);
static_assert(offsetof(ClassDefinition, methodList) == 72);
static_assert(offsetof(ClassDefinition, methodCount) == 80);
static_assert(offsetof(ClassDefinition, eventList) == 88);
static_assert(offsetof(ClassDefinition, eventCount) == 96);
static_assert(offsetof(ClassDefinition, reserved0) == 104);
static_assert(offsetof(ClassDefinition, attributeList) == 128);
static_assert(offsetof(ClassDefinition, attributeCount) == 136);
static_assert(offsetof(ClassDefinition, constantList) == 144);
static_assert(offsetof(ClassDefinition, constantCount) == 152);
static_assert(offsetof(ClassDefinition, classFlags) == 160);
static_assert(offsetof(ClassDefinition, sharedPropertyList) == 168);
static_assert(offsetof(ClassDefinition, sharedPropertyCount) == 176);
static_assert(offsetof(ClassDefinition, sharedMethodList) == 184);
static_assert(offsetof(ClassDefinition, sharedMethodCount) == 192);
static_assert(offsetof(ClassDefinition, reserved1) == 200);

// Element count of a static record array, as the signed count the host reads.
template <typename T, std::size_t N>
constexpr std::int64_t CountOf(T (&)[N]) noexcept {
  return static_cast<std::int64_t>(N);
}

}  // namespace qvz
