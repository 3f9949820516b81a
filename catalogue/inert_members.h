// The inert routines behind nearly every member of the catalogue.
//
// The host calls them with the member's arguments (the instance first for
// instance members); they ignore all of them.
#pragma once

#include <cstdint>
#include <cstring>

#include "bridge/class_records.h"
#include "bridge/exception_bridge.h"

namespace qvz::catalogue {

void NoOp() noexcept;
std::int64_t ReturnZero() noexcept;  // also nil for String, object, MemoryBlock, Dictionary
bool ReturnFalse() noexcept;
std::int64_t ReturnMinusOne() noexcept;
double ReturnZeroDouble() noexcept;

inline constexpr char kAlreadyInitialisedMessage[] = "Constructor called too often. Object is already initialized.";

// The Handle: the first 8 bytes of InstanceData, `offset` bytes into the instance.
inline std::int64_t HandleAt(const void* instance, std::int64_t offset) noexcept {
  std::int64_t handle;
  std::memcpy(&handle, static_cast<const unsigned char*>(instance) + offset, sizeof handle);
  return handle;
}

// Refuses a second initialisation: raises and gives true when the Handle
// `offset` bytes into the instance is already set.
inline bool RefuseIfInitialised(const void* instance, std::int64_t offset) noexcept {
  if (HandleAt(instance, offset) == 0) return false;
  RaiseNamedLiteral("UnsupportedOperationException", kAlreadyInitialisedMessage);
  return true;
}

// Constructor guard bound to the class that declares the constructor. Reads
// the host-filled instanceOffset afresh at every call.
template <ClassDefinition& Definition>
void CheckNotInitialised(void* instance) noexcept {
  RefuseIfInitialised(instance, Definition.instanceOffset);
}

}  // namespace qvz::catalogue
