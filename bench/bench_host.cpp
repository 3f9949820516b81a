/*
 * Loads a plugin library into this process and answers it as its host would, with constants, so
 * that timings hold little besides the plugin's own work. The LoadedPlugin constructor opens the
 * library and passes Resolve to its main routine, through which the plugin can look up entry
 * points by name and hand over its class records. PluginRegisterClass puts these in a shared array
 * and count; the constructor resets the count beforehand and copies the pointers afterwards. Later
 * lookups search the copied records by text and abort on a miss.
 */
#include "bench/bench_host.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "host/entry_list.h"

namespace qvzbench {

double AnsweredHostVersion = 2021.03;
void* RegisteredClasses[kMaxClasses] = {};
std::size_t RegisteredCount = 0;

namespace {

// Stand-ins for host objects and strings: never dereferenced by the plugin.
unsigned char DummyObject[64];
unsigned char DummyString[64];

double REALGetRBVersion() { return AnsweredHostVersion; }
void RegisterPluginVersion(std::int32_t) {}

// The modulo keeps the write inside the array while the count goes on rising, so the constructor
// can still see an overflow: a 17th class lands in slot 0 and leaves the count at 17, above the 16
// allowed.
void PluginRegisterClass(void* definition) { RegisteredClasses[RegisteredCount++ % kMaxClasses] = definition; }

void* REALBuildString(const void*, std::int32_t) { return DummyString; }
void* REALConvertString(void*, std::uint32_t) { return DummyString; }
void REALSetStringEncoding(void*, std::uint32_t) {}

constexpr qvzhost::EntryTable kEntries = {
    .REALGetRBVersion = REALGetRBVersion,
    .RegisterPluginVersion = RegisterPluginVersion,
    .PluginRegisterClass = PluginRegisterClass,
    .PluginNewInstance = entry::PluginNewInstance,
    .REALSetPropValueString = entry::REALSetPropValueString,
    .REALSetPropValueInteger = entry::REALSetPropValueInteger,
    .RuntimeRaiseException = entry::RuntimeRaiseException,
    .REALBuildString = REALBuildString,
    .REALBuildStringWithEncoding = entry::REALBuildStringWithEncoding,
    .REALConvertString = REALConvertString,
    .REALSetStringEncoding = REALSetStringEncoding,
    .REALUnlockObject = entry::REALUnlockObject,
    .REALUnlockString = entry::REALUnlockString,
};

[[noreturn]] void Fail(const char* what, const char* detail) {
  std::fprintf(stderr, "qvz_bench: %s %s\n", what, detail != nullptr ? detail : "");
  std::abort();
}

// A null text pointer counts as no match, since strcmp must not be given one.
bool HasDeclaration(const void* record, std::size_t offset, const char* text) {
  const char* value = Field<const char*>(record, offset);
  return value != nullptr && std::strcmp(value, text) == 0;
}

// The stride is the record size passed in, so one loop serves methods and properties. A null list
// needs a count of 0, which reads nothing.
void* FindIn(void* list, std::int64_t count, std::size_t size, std::size_t textOffset, const char* text) {
  auto* bytes = static_cast<unsigned char*>(list);
  for (std::int64_t i = 0; i < count; ++i) {
    if (HasDeclaration(bytes + i * size, textOffset, text)) return bytes + i * size;
  }
  return nullptr;
}

}  // namespace

void* Resolve(const char* name) { return qvzhost::FindEntry(kEntries, name); }

namespace entry {
void* PluginNewInstance(const char*) { return DummyObject; }
bool REALSetPropValueString(void*, const char*, void*) { return true; }
bool REALSetPropValueInteger(void*, const char*, std::int64_t) { return true; }
void RuntimeRaiseException(void*) {}
void* REALBuildStringWithEncoding(const void*, std::int32_t, std::uint32_t) { return DummyString; }
void REALUnlockObject(void*) {}
void REALUnlockString(void*) {}
}  // namespace entry

LoadedPlugin::LoadedPlugin(const char* path) {
  // RTLD_NOW binds the symbols here, so a missing one fails at once and no lazy binding falls into
  // a timed call.
  handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) Fail("cannot load", dlerror());
  main_ = reinterpret_cast<PluginMain>(dlsym(handle_, "REALPluginMain"));
  if (main_ == nullptr) Fail("no REALPluginMain in", path);
  RegisteredCount = 0;
  main_(Resolve);
  count_ = RegisteredCount;
  if (count_ > kMaxClasses) Fail("too many classes from", path);
  for (std::size_t i = 0; i < count_; ++i) {
    // Copied because a later start of the plugin writes the shared array again.
    classes_[i] = RegisteredClasses[i];
    SetField<std::int64_t>(classes_[i], layout::kInstanceOffset, kInstanceDataOffset);
  }
}

LoadedPlugin::~LoadedPlugin() {
  // Records and routines obtained from this object must not be used after this point, as they go
  // away with the library.
  if (handle_ != nullptr) dlclose(handle_);
}

void* LoadedPlugin::Class(const char* name) const {
  for (std::size_t i = 0; i < count_; ++i) {
    if (HasDeclaration(classes_[i], layout::kClassName, name)) return classes_[i];
  }
  Fail("class not registered:", name);
}

void* LoadedPlugin::Method(const char* className, const char* declaration) const {
  void* c = Class(className);
  // The declaration must match in full, parameter names and return type included: "URL as string"
  // is found, "URL" alone is not. The shared list is searched only when this one has no match.
  void* found = FindIn(Field<void*>(c, layout::kMethodList), Field<std::int64_t>(c, layout::kMethodCount),
                       layout::kMethodSize, layout::kMethodDeclaration, declaration);
  if (found == nullptr) {
    found = FindIn(Field<void*>(c, layout::kSharedMethodList), Field<std::int64_t>(c, layout::kSharedMethodCount),
                   layout::kMethodSize, layout::kMethodDeclaration, declaration);
  }
  if (found == nullptr) Fail("method not registered:", declaration);
  return found;
}

void* LoadedPlugin::Property(const char* className, const char* name) const {
  void* c = Class(className);
  void* found = FindIn(Field<void*>(c, layout::kPropertyList), Field<std::int64_t>(c, layout::kPropertyCount),
                       layout::kPropertySize, layout::kPropName, name);
  if (found == nullptr) {
    found = FindIn(Field<void*>(c, layout::kSharedPropertyList), Field<std::int64_t>(c, layout::kSharedPropertyCount),
                   layout::kPropertySize, layout::kPropName, name);
  }
  if (found == nullptr) Fail("property not registered:", name);
  return found;
}

const char* PluginPath() { return QVZ_BENCH_PLUGIN_PATH; }
const char* EmptyLibraryPath() { return QVZ_BENCH_EMPTY_LIBRARY_PATH; }
const char* EmptyLibstdcxxLibraryPath() { return QVZ_BENCH_EMPTY_LIBSTDCXX_PATH; }
const char* TablesLibraryPath() { return QVZ_BENCH_TABLES_LIBRARY_PATH; }
const char* FloorLibraryPath() { return QVZ_BENCH_FLOOR_LIBRARY_PATH; }

}  // namespace qvzbench
