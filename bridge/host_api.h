// The host runtime's entry points, looked up by name through the resolver the
// host hands to REALPluginMain.
//
// QVZ_HOST_ENTRIES is the one list of entries: the names, the function types,
// the cache slots and the call wrappers below all come from it. The first two
// are asked for directly at start-up; the others are cached on first use, an
// entry the host lacks is asked for again next time, and a missing entry turns
// the call into a no-op giving 0, nil or false.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>

#include "bridge/class_records.h"

namespace qvz {

// References to the host's objects and strings: opaque, pointer-sized and
// counted by the host. Two distinct types of the same ABI, so that a string
// passed where an object belongs does not compile.
struct HostObjectReference;
struct HostStringReference;
using HostObject = HostObjectReference*;
using HostString = HostStringReference*;
static_assert(sizeof(HostObject) == sizeof(void*) && sizeof(HostString) == sizeof(void*));

using TextEncodingCode = std::uint32_t;
using HostResolverFunction = void* (*)(const char* entryName);

// X(name, result, parameters)
#define QVZ_HOST_ENTRIES(X)                                                                                          \
  X(REALGetRBVersion, double, ())                                                                                    \
  X(RegisterPluginVersion, void, (std::int32_t recordVersion))                                                       \
  X(PluginRegisterClass, void, (ClassDefinition * definition))                                                       \
  X(PluginNewInstance, HostObject, (const char* className))                                                          \
  X(REALSetPropValueString, bool, (HostObject object, const char* property, HostString value))                       \
  X(REALSetPropValueInteger, bool, (HostObject object, const char* property, std::int64_t value))                    \
  X(RuntimeRaiseException, void, (HostObject exception))                                                             \
  X(REALBuildString, HostString, (const void* bytes, std::int32_t byteCount))                                        \
  X(REALBuildStringWithEncoding, HostString, (const void* bytes, std::int32_t byteCount, TextEncodingCode encoding)) \
  X(REALConvertString, HostString, (HostString text, TextEncodingCode encoding))                                     \
  X(REALSetStringEncoding, void, (HostString text, TextEncodingCode encoding))                                       \
  X(REALUnlockObject, void, (HostObject object))                                                                     \
  X(REALUnlockString, void, (HostString text))

enum class HostEntry : std::size_t {
#define QVZ_ENTRY_ENUM(name, result, parameters) name,
  QVZ_HOST_ENTRIES(QVZ_ENTRY_ENUM)
#undef QVZ_ENTRY_ENUM
};

inline constexpr const char* kHostEntryNames[] = {
#define QVZ_ENTRY_NAME(name, result, parameters) #name,
    QVZ_HOST_ENTRIES(QVZ_ENTRY_NAME)
#undef QVZ_ENTRY_NAME
};
inline constexpr std::size_t kHostEntryCount = std::size(kHostEntryNames);

constexpr const char* HostEntryName(HostEntry entry) noexcept {
  return kHostEntryNames[static_cast<std::size_t>(entry)];
}

// Function type of each entry, as host_entry_type::name.
namespace host_entry_type {
#define QVZ_ENTRY_TYPE(name, result, parameters) using name = result(*) parameters;
QVZ_HOST_ENTRIES(QVZ_ENTRY_TYPE)
#undef QVZ_ENTRY_TYPE
}  // namespace host_entry_type

template <HostEntry E>
struct HostEntryTraits;
#define QVZ_ENTRY_TRAITS(name, result, parameters) \
  template <>                                      \
  struct HostEntryTraits<HostEntry::name> {        \
    using Function = host_entry_type::name;        \
  };
QVZ_HOST_ENTRIES(QVZ_ENTRY_TRAITS)
#undef QVZ_ENTRY_TRAITS

// The resolver the host gave REALPluginMain; 0 before start-up.
extern HostResolverFunction HostResolver;

// Asks the resolver directly, bypassing the cache; 0 when absent.
void* ResolveHostEntry(HostEntry entry) noexcept;

// The entry straight from the resolver, typed, or 0 when absent (the start-up entries).
template <HostEntry E>
typename HostEntryTraits<E>::Function DirectHostEntry() noexcept {
  return reinterpret_cast<typename HostEntryTraits<E>::Function>(ResolveHostEntry(E));
}

// Cache slots, one per entry (the two start-up entries never use theirs). A
// slot holds the host's function once found; until then it holds its first
// call, which asks the resolver, keeps what it finds in the slot and calls
// it, or gives the zero value and leaves itself in place when the host has
// nothing. So a call is one load and one indirect call, like a PLT's. Any
// thread the host uses may fill a slot, hence relaxed atomics.
struct HostEntryCache {
#define QVZ_ENTRY_SLOT(name, result, parameters) std::atomic<host_entry_type::name> name;
  QVZ_HOST_ENTRIES(QVZ_ENTRY_SLOT)
#undef QVZ_ENTRY_SLOT
};
extern HostEntryCache HostEntrySlots;

template <HostEntry E>
std::atomic<typename HostEntryTraits<E>::Function>& HostEntrySlot() noexcept;
#define QVZ_ENTRY_SLOT_OF(name, result, parameters)                                      \
  template <>                                                                            \
  inline std::atomic<host_entry_type::name>& HostEntrySlot<HostEntry::name>() noexcept { \
    return HostEntrySlots.name;                                                          \
  }
QVZ_HOST_ENTRIES(QVZ_ENTRY_SLOT_OF)
#undef QVZ_ENTRY_SLOT_OF

template <HostEntry E, typename Function>
struct FirstHostCall;
template <HostEntry E, typename R, typename... P>
struct FirstHostCall<E, R (*)(P...)> {
  static R Call(P... arguments) {
    auto function = reinterpret_cast<R (*)(P...)>(ResolveHostEntry(E));
    if (function == nullptr) return R();
    HostEntrySlot<E>().store(function, std::memory_order_relaxed);
    return function(arguments...);
  }
};

// What a slot holds before its first call.
template <HostEntry E>
constexpr typename HostEntryTraits<E>::Function kFirstHostCall =
    &FirstHostCall<E, typename HostEntryTraits<E>::Function>::Call;

// Puts every slot back to its first call, so the next use asks the resolver again.
void ResetHostEntryCache() noexcept;

// Calls an entry through its slot; a missing entry gives the result type's zero value.
// Not noexcept: a C++ exception out of the host reaches the text bridge's guard.
template <HostEntry E, typename... A>
auto CallHost(A... arguments) {
  return HostEntrySlot<E>().load(std::memory_order_relaxed)(arguments...);
}

// Wrappers named as the host names its entries: host::REALUnlockString(s).
namespace host {
#define QVZ_ENTRY_WRAPPER(name, result, parameters) \
  template <typename... A>                          \
  inline result name(A... arguments) {              \
    return CallHost<HostEntry::name>(arguments...); \
  }
QVZ_HOST_ENTRIES(QVZ_ENTRY_WRAPPER)
#undef QVZ_ENTRY_WRAPPER
}  // namespace host

}  // namespace qvz
