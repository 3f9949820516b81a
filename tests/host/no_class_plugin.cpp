// A plugin that registers no class: it says which record version it speaks, and nothing else.
// Exported by name. On Windows by dllexport, not by the linker exporting every symbol when no
// object marks one: Zig's libunwind (Windows arm64) marks its own, and that ends the auto-export.
#ifdef _WIN32
#define FIXTURE_EXPORT extern "C" __declspec(dllexport)
#else
#define FIXTURE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

using Resolver = void* (*)(const char*);

FIXTURE_EXPORT void REALPluginMain(Resolver resolve) {
  if (auto version = reinterpret_cast<void (*)(int)>(resolve("RegisterPluginVersion"))) version(13);
}
