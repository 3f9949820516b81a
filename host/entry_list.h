// The thirteen entry points a host hands a plugin through the resolver, from the host's side:
// one list for every host in the tree (the simulator, the benchmark host, the fuzzers' and the
// tests' hosts). Host objects and strings are plain pointers here; nothing of the plugin is
// included.
//
//   constexpr qvzhost::EntryTable kEntries = {
//       .REALGetRBVersion = &GetVersion,
//       ...
//   };
//   void* Resolve(const char* name) { return qvzhost::FindEntry(kEntries, name); }
//
// A table names its entries in list order (designated initialisers must); an entry left out
// is one the host does not offer, and resolves to null.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

namespace qvzhost {

// X(name, result, parameters), in the order hosts have always listed them.
#define QVZHOST_ENTRIES(X)                                                                               \
  X(REALGetRBVersion, double, ())                                                                        \
  X(RegisterPluginVersion, void, (std::int32_t recordVersion))                                           \
  X(PluginRegisterClass, void, (void* definition))                                                       \
  X(PluginNewInstance, void*, (const char* className))                                                   \
  X(REALSetPropValueString, bool, (void* object, const char* property, void* value))                     \
  X(REALSetPropValueInteger, bool, (void* object, const char* property, std::int64_t v))                 \
  X(RuntimeRaiseException, void, (void* exception))                                                      \
  X(REALBuildString, void*, (const void* bytes, std::int32_t count))                                     \
  X(REALBuildStringWithEncoding, void*, (const void* bytes, std::int32_t count, std::uint32_t encoding)) \
  X(REALConvertString, void*, (void* text, std::uint32_t encoding))                                      \
  X(REALSetStringEncoding, void, (void* text, std::uint32_t encoding))                                   \
  X(REALUnlockObject, void, (void* object))                                                              \
  X(REALUnlockString, void, (void* text))

// Entry n of the list; a bit per entry in a mask of missing ones uses this order.
enum class Entry : std::size_t {
#define QVZHOST_ENTRY_ENUM(name, result, parameters) name,
  QVZHOST_ENTRIES(QVZHOST_ENTRY_ENUM)
#undef QVZHOST_ENTRY_ENUM
};

inline constexpr const char* kEntryNames[] = {
#define QVZHOST_ENTRY_NAME(name, result, parameters) #name,
    QVZHOST_ENTRIES(QVZHOST_ENTRY_NAME)
#undef QVZHOST_ENTRY_NAME
};
inline constexpr std::size_t kEntryCount = std::size(kEntryNames);

constexpr const char* EntryName(Entry entry) { return kEntryNames[static_cast<std::size_t>(entry)]; }

// One typed slot per entry: a host's function of the wrong type does not compile.
struct EntryTable {
#define QVZHOST_ENTRY_SLOT(name, result, parameters) result(*name) parameters = nullptr;
  QVZHOST_ENTRIES(QVZHOST_ENTRY_SLOT)
#undef QVZHOST_ENTRY_SLOT
};

// The address `table` holds for the entry called `name`; null for an entry it leaves out and
// for a name that is no entry.
inline void* FindEntry(const EntryTable& table, std::string_view name) {
#define QVZHOST_ENTRY_FIND(entry, result, parameters) \
  if (name == #entry) return reinterpret_cast<void*>(table.entry);
  QVZHOST_ENTRIES(QVZHOST_ENTRY_FIND)
#undef QVZHOST_ENTRY_FIND
  return nullptr;
}

// The entry called `name`; nothing for a name that is no entry.
inline std::optional<Entry> EntryNamed(std::string_view name) {
  for (std::size_t i = 0; i < kEntryCount; ++i) {
    if (name == kEntryNames[i]) return static_cast<Entry>(i);
  }
  return std::nullopt;
}

}  // namespace qvzhost
