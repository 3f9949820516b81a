// A shared library without the plugin entry.
// Exported by name. On Windows by dllexport, not by the linker exporting every symbol when no
// object marks one: Zig's libunwind (Windows arm64) marks its own, and that ends the auto-export.
#ifdef _WIN32
#define FIXTURE_EXPORT extern "C" __declspec(dllexport)
#else
#define FIXTURE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

FIXTURE_EXPORT int NotThePluginEntry() { return 1; }
