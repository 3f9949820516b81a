// Stand-in for the plugin's shared library as the hardening checker sees it: one entry point
// that formats into a buffer on its stack, as the trace and the exception bridge do, so a
// stack protector guards it.
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#define SAMPLE_EXPORT __declspec(dllexport)
#else
#define SAMPLE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" SAMPLE_EXPORT int REALPluginMain(const char* name, char* out, int size) {
  char line[256];
  int length = std::snprintf(line, sizeof line, "sample: %s", name != nullptr ? name : "nil");
  if (length < 0 || out == nullptr || size <= 0) return -1;
  std::strncpy(out, line, static_cast<size_t>(size) - 1);
  out[size - 1] = '\0';
  return length;
}
