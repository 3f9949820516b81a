// Stand-in for the plugin's shared library as the symbol-version checker sees it: the C and C++
// runtime calls the plugin makes, and, when asked, one call that needs a newer glibc or libstdc++.
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#if defined(QVZ_SAMPLE_NEW_GLIBCXX)
#include <bits/functexcept.h>
#endif

extern "C" __attribute__((visibility("default"))) int REALPluginMain(const char* name, char* out, size_t size) {
  try {
    if (name == nullptr) throw std::bad_alloc();
    std::memcpy(out, name, std::strlen(name) < size ? std::strlen(name) : size);
#if defined(QVZ_SAMPLE_NEW_GLIBC)
    // reallocarray: glibc 2.26.
    void* block = reallocarray(nullptr, size, 2);
    std::free(block);
#endif
#if defined(QVZ_SAMPLE_NEW_GLIBCXX)
    // std::__throw_out_of_range_fmt: GLIBCXX_3.4.20.
    if (size == 0) std::__throw_out_of_range_fmt("empty buffer for %s", name);
#endif
    return 0;
  } catch (const std::exception&) {
    return -1;
  }
}
