// Loading a plugin binary and finding its entry. The only place that talks to the dynamic loader.
#pragma once

#include <memory>
#include <string>

namespace qvzhost {

class LoadedLibrary {
 public:
  // Opens the file at `path`, bare, relative or absolute (never one found on the library search
  // path); on failure returns null and sets `error` to one line naming `path` as given.
  static std::unique_ptr<LoadedLibrary> Open(const std::string& path, std::string& error);
  ~LoadedLibrary();
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  // Address of an exported symbol, or null.
  void* Symbol(const char* name) const;
  const std::string& Path() const { return path_; }  // as handed to the loader
  // Unloads the library; true when the loader no longer holds it (a reload starts fresh).
  bool Close();

 private:
  LoadedLibrary(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  void* handle_;
  std::string path_;
};

}  // namespace qvzhost
