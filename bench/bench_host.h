// A host that does the least it can, for measuring the plugin against floors.
//
// It reads the plugin's records by their byte offsets, as a host does, and
// serves every entry point with a constant answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "host/record_layout.h"

namespace qvzbench {

using Resolver = void* (*)(const char* name);
using PluginMain = void (*)(Resolver resolver);

// Record layout the host reads (64-bit), shared with the host simulator.
namespace layout = qvzhost::record;

template <typename T>
T Field(const void* record, std::size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof value);
  return value;
}

template <typename T>
void SetField(void* record, std::size_t offset, T value) {
  std::memcpy(static_cast<unsigned char*>(record) + offset, &value, sizeof value);
}

// Where the host places InstanceData.
inline constexpr std::int64_t kInstanceDataOffset = 48;

// The version REALGetRBVersion reports.
extern double AnsweredHostVersion;

// The resolver handed to REALPluginMain.
void* Resolve(const char* name);

// The host's entry points, for floors that call them directly.
namespace entry {
void* PluginNewInstance(const char* className);
bool REALSetPropValueString(void* object, const char* property, void* value);
bool REALSetPropValueInteger(void* object, const char* property, std::int64_t value);
void RuntimeRaiseException(void* exception);
void* REALBuildStringWithEncoding(const void* bytes, std::int32_t count, std::uint32_t encoding);
void REALUnlockObject(void* object);
void REALUnlockString(void* text);
}  // namespace entry

// The eleven records of the last registration.
inline constexpr std::size_t kMaxClasses = 16;
extern void* RegisteredClasses[kMaxClasses];
extern std::size_t RegisteredCount;

// The plugin loaded by dlopen and started; unloaded by the destructor.
class LoadedPlugin {
 public:
  explicit LoadedPlugin(const char* path);
  ~LoadedPlugin();
  LoadedPlugin(const LoadedPlugin&) = delete;
  LoadedPlugin& operator=(const LoadedPlugin&) = delete;

  PluginMain Main() const { return main_; }

  // The class record named `name`; aborts when it is missing.
  void* Class(const char* name) const;
  // The method record of `className` declared as `declaration` (shared methods too).
  void* Method(const char* className, const char* declaration) const;
  // The property record of `className` named `name` (shared properties too).
  void* Property(const char* className, const char* name) const;

 private:
  void* handle_ = nullptr;
  PluginMain main_ = nullptr;
  void* classes_[kMaxClasses] = {};
  std::size_t count_ = 0;
};

// The built plugin, the empty library of the load floor and the library of
// empty routines.
const char* PluginPath();
const char* EmptyLibraryPath();
// Steps towards the plugin: the empty library needing libstdc++, and the same with as many
// relocated pointers as the class tables.
const char* EmptyLibstdcxxLibraryPath();
const char* TablesLibraryPath();
const char* FloorLibraryPath();

}  // namespace qvzbench
