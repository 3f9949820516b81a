#include "host/library_loader.h"

#include <sys/stat.h>

#ifndef _WIN32
#include <dlfcn.h>
#endif

namespace qvzhost {

std::unique_ptr<LoadedLibrary> LoadedLibrary::Open(const std::string& path, std::string& error) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    error = "cannot open plugin '" + path + "': no such file";
    return nullptr;
  }
  if (!S_ISREG(info.st_mode)) {
    error = "cannot open plugin '" + path + "': not a regular file";
    return nullptr;
  }
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    error = "'" + path + "' is not a loadable shared library" + (why != nullptr ? std::string(" (") + why + ")" : "");
    return nullptr;
  }
  auto library = std::unique_ptr<LoadedLibrary>(new LoadedLibrary(handle, path));
  if (library->Symbol("REALPluginMain") == nullptr) {
    library->Close();
    error = "'" + path + "' does not export REALPluginMain";
    return nullptr;
  }
  return library;
}

LoadedLibrary::~LoadedLibrary() { Close(); }

void* LoadedLibrary::Symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return dlsym(handle_, name);
}

bool LoadedLibrary::Close() {
  if (handle_ == nullptr) return true;
  dlclose(handle_);
  handle_ = nullptr;
  void* still = dlopen(path_.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (still == nullptr) return true;
  dlclose(still);
  return false;
}

}  // namespace qvzhost
