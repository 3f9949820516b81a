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
// an accessor the host serves itself from InstanceData.
using Routine = void*;

template <typename R, typename... A>
inline Routine RoutineOf(R (*routine)(A...)) noexcept {
  return reinterpret_cast<Routine>(routine);
}

// Getter or setter that the host serves itself at `fieldOffset` in InstanceData.
inline Routine HostAccessor() noexcept { return reinterpret_cast<Routine>(~std::uintptr_t{0}); }

// Compatibility flags used by the catalogue.
inline constexpr std::uint32_t kFlagsMember = 0x4;
inline constexpr std::uint32_t kFlagsParameterlessConstructor = 0x84;
inline constexpr std::uint32_t kFlagsLegacyMember = 0x308;
inline constexpr std::uint32_t kFlagsProperty = 0x6;
inline constexpr std::uint32_t kFlagsLegacyProperty = 0x30A;
inline constexpr std::uint32_t kFlagsHiddenSharedProperty = 0x26;

// Bits the registration rewrites for older hosts.
inline constexpr std::uint32_t kLegacyTestMask = 0x708;
inline constexpr std::uint32_t kLegacyBits = 0x308;
inline constexpr std::uint32_t kLegacyReplacement = 0x4;
inline constexpr std::uint32_t kObsoleteBit = 0x40000;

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
