// Stand-in for the plugin's shared library: one entry point and a little of
// the C++ runtime (strings, vectors, exceptions), so the runtime libraries
// get linked the way the plugin links them.
#include <stdexcept>
#include <string>
#include <vector>

#if defined(_WIN32)
#define SAMPLE_EXPORT __declspec(dllexport)
#else
#define SAMPLE_EXPORT __attribute__((visibility("default")))
#endif

namespace {

std::vector<std::string> Names;

int Remember(const char* name) {
  if (name == nullptr) throw std::invalid_argument("null name");
  Names.emplace_back(name);
  return static_cast<int>(Names.size());
}

}  // namespace

#if defined(QVZ_SAMPLE_DECORATED)
// Without C linkage the name is mangled.
SAMPLE_EXPORT int REALPluginMain(const char* name) {
#else
extern "C" SAMPLE_EXPORT int REALPluginMain(const char* name) {
#endif
  try {
    return Remember(name);
  } catch (const std::exception&) {
    return -1;
  }
}

#if defined(QVZ_SAMPLE_EXTRA_EXPORT)
extern "C" SAMPLE_EXPORT int SampleHelper() { return static_cast<int>(Names.size()); }
#endif
