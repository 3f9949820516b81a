// The host's loader on Windows: LoadLibraryA, GetProcAddress, and an unload the loader confirms.
#include "host/library_loader.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

// The probe lands next to this program; the plugin itself is found by its build path.
constexpr const char* kProbe = "qvz_debug_probe.dll";

std::string ProbePath() {
  char self[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
  std::string path(self, length);
  return path.substr(0, path.find_last_of("\\/") + 1) + kProbe;
}

TEST(WindowsLoader, OpensFindsTheEntryAndUnloads) {
  std::string error;
  auto library = qvzhost::LoadedLibrary::Open(QVZ_PLUGIN_PATH, error);
  ASSERT_NE(library, nullptr) << error;
  EXPECT_NE(library->Symbol("REALPluginMain"), nullptr);
  EXPECT_EQ(library->Symbol("PluginEntry"), nullptr);
  EXPECT_NE(GetModuleHandleA("QVZURLLoading.dll"), nullptr);
  EXPECT_TRUE(library->Close());
  EXPECT_EQ(GetModuleHandleA("QVZURLLoading.dll"), nullptr) << "FreeLibrary left the plugin mapped";
  EXPECT_TRUE(library->Close()) << "a second Close is harmless";
}

// A reference held elsewhere keeps the module mapped, and Close says so.
TEST(WindowsLoader, CloseReportsAModuleStillHeld) {
  HMODULE extra = LoadLibraryA(QVZ_PLUGIN_PATH);
  ASSERT_NE(extra, nullptr);
  std::string error;
  auto library = qvzhost::LoadedLibrary::Open(QVZ_PLUGIN_PATH, error);
  ASSERT_NE(library, nullptr) << error;
  EXPECT_FALSE(library->Close());
  EXPECT_NE(GetModuleHandleA("QVZURLLoading.dll"), nullptr);
  FreeLibrary(extra);
  EXPECT_EQ(GetModuleHandleA("QVZURLLoading.dll"), nullptr);
}

// A DLL without the entry is refused and unloaded again.
TEST(WindowsLoader, RefusesADllWithoutTheEntry) {
  std::string error;
  EXPECT_EQ(qvzhost::LoadedLibrary::Open(ProbePath(), error), nullptr);
  EXPECT_NE(error.find("does not export REALPluginMain"), std::string::npos) << error;
  EXPECT_EQ(GetModuleHandleA(kProbe), nullptr);
}

TEST(WindowsLoader, RefusesWhatIsNoDll) {
  struct Case {
    std::string path, text;
  };
  const Case cases[] = {
      {"C:\\no\\such\\plugin.dll", "no such file"},
      {QVZ_THIS_SOURCE, "is not a loadable shared library (error 193"},  // ERROR_BAD_EXE_FORMAT
      {"C:\\windows", "not a regular file"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(qvzhost::LoadedLibrary::Open(c.path, error), nullptr) << c.path;
    EXPECT_NE(error.find(c.text), std::string::npos) << c.path << ": " << error;
  }
}

}  // namespace
