/*
 * Maps a plugin's shared library into the process and looks up its exported symbols. Opening goes
 * in a fixed order: the file check, a path the loader will not search for, the native load, then
 * the test for the entry symbol, so a caller gets either a usable object or null with an error.
 * The Windows and dlopen branches define helpers with the same signatures, which lets the class
 * code below stay free of platform tests. The native handle is the shared state: once it is null,
 * lookups give null and closing again does nothing.
 */
#include "host/library_loader.h"

#include "host/plugin_file.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace qvzhost {

namespace {

#ifdef _WIN32

// Gives text such as "error 126: The specified module could not be found."; the number stands
// alone when the system has no message.
std::string LastErrorText() {
  const DWORD code = GetLastError();
  char* text = nullptr;
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string why = "error " + std::to_string(code);
  if (length > 0 && text != nullptr) {
    std::string message(text, length);
    // System messages end in a line break, which would split the one-line error that Open
    // promises.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
      message.pop_back();
    if (!message.empty()) why += ": " + message;
  }
  // FORMAT_MESSAGE_ALLOCATE_BUFFER leaves the buffer to the caller, so it is freed once its text
  // has been copied.
  if (text != nullptr) LocalFree(text);
  return why;
}

// The full path: LoadLibraryA searches the application's folder, the system folders and PATH for
// a relative name, and wants backslashes.
std::string LoaderPath(const std::string& path) {
  char full[MAX_PATH * 4];
  const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  // When the buffer is too small the call returns the size it needs, which fails the second test;
  // the path is then used as given.
  return length > 0 && length < sizeof full ? std::string(full, length) : path;
}

// No error box for a file that is not a DLL; the caller reports it.
void* LoadNative(const std::string& path, std::string& why) {
  const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE module = LoadLibraryA(path.c_str());
  // The error code is read before SetErrorMode runs, since another system call may overwrite it.
  if (module == nullptr) why = LastErrorText();
  SetErrorMode(previous);
  return module;
}

void* FindSymbol(void* handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

// The loader's own name for the module, to ask after unloading whether it is still mapped.
std::string LoadedName(void* handle) {
  char name[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameA(static_cast<HMODULE>(handle), name, sizeof name);
  // A truncated name fills the buffer and is dropped; Close then uses path_ instead.
  return length > 0 && length < sizeof name ? std::string(name, length) : std::string();
}

bool Unload(void* handle, const std::string& name) {
  FreeLibrary(static_cast<HMODULE>(handle));
  // GetModuleHandleA adds no reference, so asking does not keep the module mapped.
  return GetModuleHandleA(name.c_str()) == nullptr;
}

#else

// dlopen searches the library path for a name without a slash; "./" makes it the file here.
std::string LoaderPath(const std::string& path) { return path.find('/') == std::string::npos ? "./" + path : path; }

void* LoadNative(const std::string& path, std::string& why) {
  // RTLD_NOW makes unresolved functions fail here and not at their first call; RTLD_LOCAL keeps
  // the plugin's symbols from resolving those of libraries loaded later.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* text = dlerror();
    if (text != nullptr) why = text;
  }
  return handle;
}

void* FindSymbol(void* handle, const char* name) { return dlsym(handle, name); }

std::string LoadedName(void*) { return {}; }

bool Unload(void* handle, const std::string& path) {
  dlclose(handle);
  // RTLD_NOLOAD maps nothing and succeeds only if the library is still resident. That success
  // takes a reference, which the dlclose below gives back.
  void* still = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (still == nullptr) return true;
  dlclose(still);
  return false;
}

#endif

}  // namespace

std::unique_ptr<LoadedLibrary> LoadedLibrary::Open(const std::string& path, std::string& error) {
  if (auto fault = CheckPluginFile(path)) {
    error = *fault;
    return nullptr;
  }
  std::string why;
  const std::string loaderPath = LoaderPath(path);
  void* handle = LoadNative(loaderPath, why);
  if (handle == nullptr) {
    error = "'" + path + "' is not a loadable shared library" + (why.empty() ? std::string() : " (" + why + ")");
    return nullptr;
  }
  auto library = std::unique_ptr<LoadedLibrary>(new LoadedLibrary(handle, loaderPath));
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
  return FindSymbol(handle_, name);
}

bool LoadedLibrary::Close() {
  if (handle_ == nullptr) return true;
  // The name can only be asked for while the handle is valid, so this comes before Unload.
  const std::string name = LoadedName(handle_);
  void* handle = handle_;
  // Cleared first, so that the destructor's Close after an explicit one does not unload twice.
  handle_ = nullptr;
  return Unload(handle, name.empty() ? path_ : name);
}

}  // namespace qvzhost
