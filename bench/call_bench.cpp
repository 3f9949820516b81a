// Calls the host makes into the plugin, each against its floor: inert members,
// traced routines with the trace off, a constructor refusal, start-up and load.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstring>

#include "bench/bench_host.h"
#include "bench/comparison.h"

namespace qvzbench {
namespace {

using namespace layout;

// InstanceData 48 bytes into the instance, Handle 0.
alignas(16) unsigned char Instance[256];

void* FloorSlot;  // the floor routine, reloaded at every call like a record field

// Selects the return type of the function pointer that is called. kInteger also serves routines
// that return a string reference, such as "URL as string", because pointers and 64-bit integers
// come back in the same register under the usual 64-bit calling conventions.
enum class Shape { kVoid, kInteger, kBoolean, kDouble };

// One loop for plugin and floor alike, so only the routine called differs.
template <Shape S>
[[gnu::noinline]] void CallThrough(benchmark::State& state, void* const* slot) {
  void* instance = Instance;
  for (auto _ : state) {
    if constexpr (S == Shape::kVoid) {
      Reload<void (*)(void*)>(slot)(instance);
    } else if constexpr (S == Shape::kInteger) {
      benchmark::DoNotOptimize(Reload<std::int64_t (*)(void*)>(slot)(instance));
    } else if constexpr (S == Shape::kBoolean) {
      benchmark::DoNotOptimize(Reload<bool (*)(void*)>(slot)(instance));
    } else {
      benchmark::DoNotOptimize(Reload<double (*)(void*)>(slot)(instance));
    }
    // Makes the compiler assume that memory has changed, so nothing read in one pass is kept for
    // the next.
    benchmark::ClobberMemory();
  }
}

// These names must match the routines exported by bench/floors.cpp. With a name the library lacks,
// dlsym returns null and RunFloor skips the benchmark.
const char* FloorSymbol(Shape shape) {
  switch (shape) {
    case Shape::kVoid:
      return "QVZFloorEmpty";
    case Shape::kInteger:
      return "QVZFloorEmptyInteger";
    case Shape::kBoolean:
      return "QVZFloorEmptyBoolean";
    case Shape::kDouble:
      return "QVZFloorEmptyDouble";
  }
  return "";
}

// Where the routine sits: a method's routine, a property's getter, or a
// class's constructor.
enum class Site { kMethod, kGetter, kConstructor };

struct RoutineCase {
  const char* name;  // benchmark name
  const char* className;
  const char* member;  // declaration or property name; unused for constructors
  Site site;
  Shape shape;
};

// Returns the address of the function pointer inside the record, not the function itself, so that
// CallThrough can load it anew for each call. A method's routine is the first field of its record,
// so the record's address is already the slot; getters and constructors lie at an offset. The slot
// is valid only while the plugin stays loaded.
void* const* SlotOf(const LoadedPlugin& plugin, const RoutineCase& c) {
  switch (c.site) {
    case Site::kMethod:
      return static_cast<void* const*>(plugin.Method(c.className, c.member));
    case Site::kGetter:
      return reinterpret_cast<void* const*>(static_cast<unsigned char*>(plugin.Property(c.className, c.member)) +
                                            kPropGetter);
    case Site::kConstructor:
      return reinterpret_cast<void* const*>(static_cast<unsigned char*>(plugin.Class(c.className)) + kConstructor);
  }
  return nullptr;
}

// The plugin is loaded before the timed loop and unloaded when this function returns, so neither
// cost is measured. The switch turns the shape into a template argument up front, which leaves no
// branch on it inside the loop.
void RunRoutine(benchmark::State& state, const RoutineCase& c) {
  LoadedPlugin plugin(PluginPath());
  void* const* slot = SlotOf(plugin, c);
  switch (c.shape) {
    case Shape::kVoid:
      CallThrough<Shape::kVoid>(state, slot);
      break;
    case Shape::kInteger:
      CallThrough<Shape::kInteger>(state, slot);
      break;
    case Shape::kBoolean:
      CallThrough<Shape::kBoolean>(state, slot);
      break;
    case Shape::kDouble:
      CallThrough<Shape::kDouble>(state, slot);
      break;
  }
}

void RunFloor(benchmark::State& state, Shape shape) {
  void* library = dlopen(FloorLibraryPath(), RTLD_NOW | RTLD_LOCAL);
  // The address goes into a variable rather than straight into the loop, which gives the floor the
  // same load and indirect call as a slot in a record.
  FloorSlot = library != nullptr ? dlsym(library, FloorSymbol(shape)) : nullptr;
  if (FloorSlot == nullptr) {
    state.SkipWithError("cannot load the floor library");
    // Once an error is set, the library ends this loop before its first pass.
    for (auto _ : state) {
    }
    return;
  }
  switch (shape) {
    case Shape::kVoid:
      CallThrough<Shape::kVoid>(state, &FloorSlot);
      break;
    case Shape::kInteger:
      CallThrough<Shape::kInteger>(state, &FloorSlot);
      break;
    case Shape::kBoolean:
      CallThrough<Shape::kBoolean>(state, &FloorSlot);
      break;
    case Shape::kDouble:
      CallThrough<Shape::kDouble>(state, &FloorSlot);
      break;
  }
  // Closed only after the loop, because FloorSlot points into this library. The next run stores a
  // new address before it calls.
  dlclose(library);
}

// Gives the name for registration and also for the floor side of the comparisons in Register. Both
// must use the same text, or the report finds no median for the floor.
const char* ShapeName(Shape shape) {
  switch (shape) {
    case Shape::kVoid:
      return "floor/empty_void";
    case Shape::kInteger:
      return "floor/empty_integer";
    case Shape::kBoolean:
      return "floor/empty_boolean";
    case Shape::kDouble:
      return "floor/empty_double";
  }
  return "";
}

// Inert members, called with the instance as the host calls them.
const RoutineCase InertMembers[] = {
    {"member/NSURLRequestQVZ.URL", "NSURLRequestQVZ", "URL as string", Site::kMethod, Shape::kInteger},
    {"member/NSMutableURLRequestQVZ.setURL", "NSMutableURLRequestQVZ", "setURL(url as string)", Site::kMethod,
     Shape::kVoid},
    {"member/NSURLResponseQVZ.statusCode", "NSURLResponseQVZ", "statusCode as integer", Site::kMethod, Shape::kInteger},
    {"member/NSURLProtectionSpaceQVZ.isProxy", "NSURLProtectionSpaceQVZ", "isProxy as boolean", Site::kMethod,
     Shape::kBoolean},
    {"member/NSURLRequestQVZ.timeoutInterval", "NSURLRequestQVZ", "timeoutInterval as double", Site::kMethod,
     Shape::kDouble},
    {"member/NSURLCredentialQVZ.user", "NSURLCredentialQVZ", "user", Site::kGetter, Shape::kInteger},
};

// Traced routines, trace off, each with an untraced inert routine of the same call.
struct TracedCase {
  RoutineCase traced;
  RoutineCase untraced;
};
// Both halves of a pair have the same site and shape, so they run through the same loop instance
// and their ratio shows what the disabled trace adds.
const TracedCase TracedRoutines[] = {
    {{"traced/NSURLConnectionQVZ constructor", "NSURLConnectionQVZ", nullptr, Site::kConstructor, Shape::kVoid},
     {"untraced/NSURLRequestQVZ constructor", "NSURLRequestQVZ", nullptr, Site::kConstructor, Shape::kVoid}},
    {{"traced/NSURLCredentialQVZ constructor", "NSURLCredentialQVZ", nullptr, Site::kConstructor, Shape::kVoid},
     {"untraced/NSURLCacheQVZ constructor", "NSURLCacheQVZ", nullptr, Site::kConstructor, Shape::kVoid}},
    {{"traced/NSURLConnectionQVZ.canHandleRequest", "NSURLConnectionQVZ",
      "canHandleRequest(request as NSURLRequestQVZ) as boolean", Site::kMethod, Shape::kBoolean},
     {"untraced/NSURLProtectionSpaceQVZ.isProxy", "NSURLProtectionSpaceQVZ", "isProxy as boolean", Site::kMethod,
      Shape::kBoolean}},
};

// Constructor(request as NSURLRequestQVZ) of NSURLConnectionQVZ: the refusal
// against the host calls it comes down to, made directly.
void RefusalSubject(benchmark::State& state) {
  LoadedPlugin plugin(PluginPath());
  void* const* slot =
      static_cast<void* const*>(plugin.Method("NSURLConnectionQVZ", "Constructor(request as NSURLRequestQVZ)"));
  void* instance = Instance;
  // A second object in the same zero-initialised buffer. Its data starts at 128 + 48 = byte 176,
  // still inside the 256 bytes, so the request too has a zero handle.
  void* request = Instance + 128;
  for (auto _ : state) {
    // The host's RuntimeRaiseException simply returns here, so a refused constructor comes back
    // normally and the loop can go on.
    Reload<void (*)(void*, void*)>(slot)(instance, request);
    benchmark::ClobberMemory();
  }
}

// Entry order of QVZFloorRaise.
void* HostCalls[7];

void RefusalFloor(benchmark::State& state) {
  static constexpr char kMessage[] = "NSURLRequestQVZ is nil";
  void* library = dlopen(FloorLibraryPath(), RTLD_NOW | RTLD_LOCAL);
  void* floor = library != nullptr ? dlsym(library, "QVZFloorRaise") : nullptr;
  if (floor == nullptr) {
    state.SkipWithError("cannot load the floor library");
    for (auto _ : state) {
    }
    return;
  }
  // The order is a contract with QVZFloorRaise, which calls by index: 0 builds the text, 1 creates
  // the exception, 2 and 3 set its properties, 4 raises it, 5 and 6 release exception and text.
  // Swapping two entries would call a function through the wrong signature.
  const void* entries[] = {reinterpret_cast<void*>(entry::REALBuildStringWithEncoding),
                           reinterpret_cast<void*>(entry::PluginNewInstance),
                           reinterpret_cast<void*>(entry::REALSetPropValueString),
                           reinterpret_cast<void*>(entry::REALSetPropValueInteger),
                           reinterpret_cast<void*>(entry::RuntimeRaiseException),
                           reinterpret_cast<void*>(entry::REALUnlockObject),
                           reinterpret_cast<void*>(entry::REALUnlockString)};
  std::memcpy(HostCalls, entries, sizeof HostCalls);
  void* slot = floor;
  for (auto _ : state) {
    // The length leaves out the terminating null: the array has 23 bytes and the message 22
    // characters.
    Reload<void (*)(void* const volatile*, const char*, std::int32_t)> (&slot)(HostCalls, kMessage,
                                                                               sizeof kMessage - 1);
    benchmark::ClobberMemory();
  }
  dlclose(library);
}

// REALPluginMain again on the loaded copy: every record adapted and handed over.
void StartupSubject(benchmark::State& state) {
  // The constructor has already started the plugin once, so the timed calls are repeated starts on
  // records that have been registered before.
  LoadedPlugin plugin(PluginPath());
  PluginMain main = plugin.Main();
  for (auto _ : state) {
    // Reset for each pass, so the count after the loop is that of the last start alone. Without
    // it, three passes would leave 33 and the check for eleven would fail.
    RegisteredCount = 0;
    main(Resolve);
    benchmark::ClobberMemory();
  }
  if (RegisteredCount != 11) state.SkipWithError("the plugin did not register eleven classes");
}

// The flag rule for a host at 2020.02 or later.
inline std::uint32_t Adapted(std::uint32_t f) {
  if ((f & 0x40000) != 0) f = (f & ~0x40000u) | 0x4;
  return f;
}

// Reads the flags at the method offset even for property lists; the static_assert in StartupFloor
// guards that. Only the stride differs between the two kinds. A null list is left alone.
void RewriteFlags(void* list, std::int64_t count, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(list);
  if (bytes == nullptr) return;
  for (std::int64_t i = 0; i < count; ++i) {
    SetField(bytes + i * size, kMethodFlags, Adapted(Field<std::uint32_t>(bytes + i * size, kMethodFlags)));
  }
}

// The same records walked bare, every flags field rewritten.
void StartupFloor(benchmark::State& state) {
  LoadedPlugin plugin(PluginPath());
  void* classes[11];
  // Takes the pointers from the shared array, which the constructor above has just filled. This
  // relies on the plugin registering eleven classes, in slots 0 to 10.
  for (std::size_t i = 0; i < 11; ++i) classes[i] = RegisteredClasses[i];
  static_assert(kMethodFlags == kPropFlags);
  for (auto _ : state) {
    for (void* c : classes) {
      SetField(c, kClassFlags, Adapted(Field<std::uint32_t>(c, kClassFlags)));
      RewriteFlags(Field<void*>(c, kMethodList), Field<std::int64_t>(c, kMethodCount), kMethodSize);
      RewriteFlags(Field<void*>(c, kSharedMethodList), Field<std::int64_t>(c, kSharedMethodCount), kMethodSize);
      RewriteFlags(Field<void*>(c, kPropertyList), Field<std::int64_t>(c, kPropertyCount), kPropertySize);
      RewriteFlags(Field<void*>(c, kSharedPropertyList), Field<std::int64_t>(c, kSharedPropertyCount), kPropertySize);
    }
    benchmark::ClobberMemory();
  }
}

// A fresh copy of the plugin each time: load, start, unload.
void LoadSubject(benchmark::State& state) {
  for (auto _ : state) {
    // This is a real load only while no other handle to the plugin is open, since dlopen would
    // otherwise just raise a reference count. A benchmark that kept its LoadedPlugin alive would
    // therefore falsify this one.
    void* handle = dlopen(PluginPath(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      state.SkipWithError(dlerror());
      break;
    }
    RegisteredCount = 0;
    reinterpret_cast<PluginMain>(dlsym(handle, "REALPluginMain"))(Resolve);
    dlclose(handle);
  }
}

// Times opening and closing alone, with no routine called, so the path decides which step towards
// the plugin is measured.
void LoadFloor(benchmark::State& state, const char* path) {
  for (auto _ : state) {
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      // SkipWithError only records the failure and does not leave the loop, hence the break.
      state.SkipWithError(dlerror());
      break;
    }
    dlclose(handle);
  }
}

// Registers each benchmark and names the pairs to divide. The names given to Compare must equal
// the registered ones exactly, as the report silently leaves out a pair with a side it cannot
// find.
int Register() {
  for (Shape shape : {Shape::kVoid, Shape::kInteger, Shape::kBoolean, Shape::kDouble}) {
    benchmark::RegisterBenchmark(ShapeName(shape), RunFloor, shape);
  }
  for (const RoutineCase& c : InertMembers) {
    benchmark::RegisterBenchmark(c.name, RunRoutine, c);
    // Adding 7 drops the prefix "member/" from the label, so "member/NSURLCredentialQVZ.user" is
    // shown as "NSURLCredentialQVZ.user". The prefix "traced/" below has the same length; changing
    // either means changing the offset.
    Compare("Inert member through its record, against an empty function through a pointer", c.name + 7, c.name,
            ShapeName(c.shape), Goal::kAtMost, 1.05);
  }
  for (const TracedCase& c : TracedRoutines) {
    benchmark::RegisterBenchmark(c.traced.name, RunRoutine, c.traced);
    benchmark::RegisterBenchmark(c.untraced.name, RunRoutine, c.untraced);
    Compare("Traced routine, trace off, against an untraced inert routine", c.traced.name + 7, c.traced.name,
            c.untraced.name, Goal::kAtMost, 1.05);
  }
  benchmark::RegisterBenchmark("refusal/plugin", RefusalSubject);
  benchmark::RegisterBenchmark("refusal/floor", RefusalFloor);
  Compare("Constructor refusal, against the same host calls made directly", "NSURLConnectionQVZ(request)",
          "refusal/plugin", "refusal/floor", Goal::kAtMost, 1.3);
  benchmark::RegisterBenchmark("startup/REALPluginMain", StartupSubject);
  benchmark::RegisterBenchmark("startup/floor", StartupFloor);
  Compare("REALPluginMain, eleven classes, against a bare walk rewriting every flags field",
          "REALPluginMain (host 2021.03)", "startup/REALPluginMain", "startup/floor", Goal::kAtMost, 2.0);
  benchmark::RegisterBenchmark("load/plugin", LoadSubject);
  benchmark::RegisterBenchmark("load/empty", LoadFloor, EmptyLibraryPath());
  benchmark::RegisterBenchmark("load/empty_libstdcxx", LoadFloor, EmptyLibstdcxxLibraryPath());
  benchmark::RegisterBenchmark("load/tables", LoadFloor, TablesLibraryPath());
  const char* loading = "Loading, against an empty shared library";
  Compare(loading, "dlopen + REALPluginMain + dlclose", "load/plugin", "load/empty", Goal::kReport);
  // Both steps are divided by the same empty library, so their ratios can be compared with each
  // other and with the plugin's.
  Compare(loading, "step: the empty library needing libstdc++", "load/empty_libstdcxx", "load/empty", Goal::kReport);
  Compare(loading, "step: and the tables' relocated pointers", "load/tables", "load/empty", Goal::kReport);
  Compare(loading, "the plugin against that last step", "load/plugin", "load/tables", Goal::kReport);
  return 0;
}

// The initialiser runs Register before main, so the benchmarks are known by the time main runs
// them.
const int Registered = Register();

}  // namespace
}  // namespace qvzbench
