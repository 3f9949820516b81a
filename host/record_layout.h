// The host's view of the plugin's class records: byte offsets and readers.
// 64-bit little-endian records, every field in an 8-byte slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace qvzhost::record {

// Record sizes in bytes, each a multiple of the 8-byte slot: a class record has 29 slots, the last
// at 224.
inline constexpr size_t kClassSize = 232;
inline constexpr size_t kPropertySize = 96;
inline constexpr size_t kMethodSize = 48;
inline constexpr size_t kEventSize = 32;
inline constexpr size_t kConstantSize = 40;
inline constexpr size_t kAttributeSize = 16;

// ClassDefinition
inline constexpr size_t kRecordVersion = 0;
inline constexpr size_t kClassName = 8;
inline constexpr size_t kSuperclassName = 16;
inline constexpr size_t kInstanceSize = 24;
inline constexpr size_t kInstanceOffset = 32;
inline constexpr size_t kConstructor = 40;
inline constexpr size_t kDestructor = 48;
inline constexpr size_t kPropertyList = 56;
inline constexpr size_t kPropertyCount = 64;
inline constexpr size_t kMethodList = 72;
inline constexpr size_t kMethodCount = 80;
inline constexpr size_t kEventList = 88;
inline constexpr size_t kEventCount = 96;
inline constexpr size_t kAttributeList = 128;
inline constexpr size_t kAttributeCount = 136;
inline constexpr size_t kConstantList = 144;
inline constexpr size_t kConstantCount = 152;
inline constexpr size_t kClassFlags = 160;
inline constexpr size_t kSharedPropertyList = 168;
inline constexpr size_t kSharedPropertyCount = 176;
inline constexpr size_t kSharedMethodList = 184;
inline constexpr size_t kSharedMethodCount = 192;
// These seven and the 22 offsets named above cover all 29 slots of a class record. A slot that
// gains a name must leave this list, or ReservedClear returns false for records that use it.
inline constexpr size_t kClassReserved[] = {104, 112, 120, 200, 208, 216, 224};

// PropertyDefinition
inline constexpr size_t kPropName = 8;
inline constexpr size_t kPropType = 16;
inline constexpr size_t kPropFlags = 24;
inline constexpr size_t kPropGetter = 32;
inline constexpr size_t kPropSetter = 40;
inline constexpr size_t kPropFieldOffset = 48;
inline constexpr size_t kPropAttributeCount = 80;
inline constexpr size_t kPropAttributeList = 88;
// Slot 0 is reserved here, while in the other records it holds a field. Eight named slots and
// these four make up the 96 bytes.
inline constexpr size_t kPropReserved[] = {0, 56, 64, 72};

// MethodDefinition
inline constexpr size_t kMethodRoutine = 0;
inline constexpr size_t kMethodAssign = 8;
inline constexpr size_t kMethodDeclaration = 16;
inline constexpr size_t kMethodFlags = 24;
inline constexpr size_t kMethodReserved[] = {32, 40};

// EventDefinition
inline constexpr size_t kEventDeclaration = 0;
inline constexpr size_t kEventReserved[] = {8, 16, 24};

// ConstantDefinition
inline constexpr size_t kConstantDeclaration = 0;
inline constexpr size_t kConstantReserved[] = {8, 16, 24, 32};

// AttributeDefinition
inline constexpr size_t kAttributeName = 0;
inline constexpr size_t kAttributeValue = 8;

// memcpy reads the slot without requiring alignment or breaking aliasing rules. There is no bounds
// check: the caller must know that 8 bytes at `offset` belong to the record.
inline uint64_t U64(const uint8_t* p, size_t offset) {
  uint64_t v;
  std::memcpy(&v, p + offset, 8);
  return v;
}
// Reads half a slot: on a little-endian host the slot's own offset gives the low 32 bits, and
// offset + 4 the high ones.
inline uint32_t U32(const uint8_t* p, size_t offset) {
  uint32_t v;
  std::memcpy(&v, p + offset, 4);
  return v;
}
inline int64_t I64(const uint8_t* p, size_t offset) { return static_cast<int64_t>(U64(p, offset)); }
// The slot holds an address in this process. It is returned unchecked, and a zero slot becomes a
// null pointer.
inline const uint8_t* Ptr(const uint8_t* p, size_t offset) { return reinterpret_cast<const uint8_t*>(U64(p, offset)); }
inline const char* Text(const uint8_t* p, size_t offset) { return reinterpret_cast<const char*>(U64(p, offset)); }

// Whether every slot at `offsets` is 0.
template <size_t N>
bool ReservedClear(const uint8_t* p, const size_t (&offsets)[N]) {
  // The array length is deduced, so one function serves the reserved lists of all record kinds.
  for (size_t offset : offsets) {
    if (U64(p, offset) != 0) return false;
  }
  return true;
}

// A fault text when `text` holds a byte outside 7-bit ASCII.
inline std::optional<std::string> NotAscii(const char* text) {
  // `text` must not be null and must end in a zero byte; empty text passes.
  for (const char* c = text; *c != '\0'; ++c) {
    // Where char is signed, a byte such as 0xC3 would compare as -61 and slip past the test
    // without the cast.
    if (static_cast<unsigned char>(*c) >= 0x80) return std::string("text is not ASCII");
  }
  return std::nullopt;
}

}  // namespace qvzhost::record
