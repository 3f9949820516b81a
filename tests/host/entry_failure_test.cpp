// An entry point that fails (here: memory runs out while the plugin resolves an entry, builds a
// string or registers a class) never throws into the plugin's frames: the entry answers what a
// host that could not do it answers, the plugin goes on, and the call into the plugin throws the
// failure once the plugin has returned. This suite's operator new fails while armed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "host/host.h"

namespace {
std::atomic<bool> FailNew{false};
}  // namespace

void* operator new(std::size_t size) {
  if (FailNew.load(std::memory_order_relaxed)) throw std::bad_alloc();
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using Resolver = void* (*)(const char*);

enum class Step { Resolve, BuildString, RegisterClass };
Step step;
bool returned;   // the plugin's main went on after the failing entry
void* answered;  // what the failing entry gave the plugin
void* const kUnset = reinterpret_cast<void*>(uintptr_t{1});

// A plugin's main: noexcept, as a plugin's frames are to the host.
void PluginMain(Resolver resolve) noexcept {
  answered = kUnset;
  switch (step) {
    case Step::Resolve:
      FailNew = true;
      answered = resolve("REALBuildString");
      FailNew = false;
      break;
    case Step::BuildString: {
      auto build = reinterpret_cast<void* (*)(const void*, int32_t)>(resolve("REALBuildString"));
      FailNew = true;
      answered = build("abc", 3);
      FailNew = false;
      break;
    }
    case Step::RegisterClass: {
      auto registerClass = reinterpret_cast<void (*)(void*)>(resolve("PluginRegisterClass"));
      FailNew = true;
      registerClass(nullptr);
      FailNew = false;
      answered = nullptr;
      break;
    }
  }
  returned = true;
}

TEST(EntryFailure, NeverThrowsIntoThePlugin) {
  for (Step s : {Step::Resolve, Step::BuildString, Step::RegisterClass}) {
    SCOPED_TRACE(static_cast<int>(s));
    step = s;
    returned = false;
    qvzhost::Host host;
    EXPECT_THROW(host.Attach(&PluginMain), std::bad_alloc);
    EXPECT_TRUE(returned);
    EXPECT_EQ(answered, nullptr);
  }
}

// Once thrown, the failure is gone: the host serves the plugin's next call.
TEST(EntryFailure, TheNextCallGoesOn) {
  step = Step::BuildString;
  qvzhost::Host host;
  EXPECT_THROW(host.Attach(&PluginMain), std::bad_alloc);
  bool ran = false;
  EXPECT_NO_THROW(host.RunInPlugin([&] { ran = true; }));
  EXPECT_TRUE(ran);
}

}  // namespace
