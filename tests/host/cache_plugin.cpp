// A plugin of one class, NSURLCacheQVZ (one of the eleven the audit is about, and no other), whose
// members take an object ByRef: one keeps it, one leaves Nil in the variable.
#include <cstdint>

using Resolver = void* (*)(const char*);

namespace {

Resolver g_resolve = nullptr;

uint64_t U(const void* p) { return reinterpret_cast<uint64_t>(p); }
template <typename R, typename... A>
uint64_t U(R (*f)(A...)) {
  return reinterpret_cast<uint64_t>(f);
}

void Keep(void*, void**) {}
void Clear(void*, void** slot) {
  if (*slot != nullptr) reinterpret_cast<void (*)(void*)>(g_resolve("REALUnlockObject"))(*slot);
  *slot = nullptr;
}
int64_t Usage(void*) { return 0; }

constexpr uint64_t kOnes = ~uint64_t{0};

// PropertyDefinition: reserved, name, type, flags, getter, setter, fieldOffset, 3 reserved, attrCount, attrList.
uint64_t g_props[1][12] = {{0, U("Handle"), U("Integer"), 0x6, kOnes, kOnes, 0, 0, 0, 0, 0, 0}};
// MethodDefinition: routine, assign, declaration, flags, 2 reserved.
uint64_t g_methods[][6] = {
    {U(&Keep), 0, U("keepCache(byref kept as NSURLCacheQVZ)"), 0x4, 0, 0},
    {U(&Clear), 0, U("clearCache(byref cleared as NSURLCacheQVZ)"), 0x4, 0, 0},
    {U(&Usage), 0, U("currentDiskUsage as Integer"), 0x4, 0, 0},
};

// ClassDefinition, 29 slots.
uint64_t g_cache[29] = {13,
                        U("NSURLCacheQVZ"),
                        0,
                        16,
                        0,
                        0,
                        0,
                        U(g_props),
                        1,
                        U(g_methods),
                        sizeof g_methods / sizeof g_methods[0],
                        0,
                        0,
                        0,
                        0,
                        0,
                        0,
                        0,
                        0,
                        0,
                        0x4,
                        0,
                        0,
                        0,
                        0,
                        0,
                        0,
                        0,
                        0};

}  // namespace

extern "C" __attribute__((visibility("default"))) void REALPluginMain(Resolver resolve) {
  g_resolve = resolve;
  if (auto version = reinterpret_cast<void (*)(int32_t)>(resolve("RegisterPluginVersion"))) version(13);
  if (auto registerClass = reinterpret_cast<void (*)(void*)>(resolve("PluginRegisterClass"))) registerClass(g_cache);
}
