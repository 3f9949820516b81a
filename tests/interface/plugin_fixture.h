// Loads the built plugin into a fresh simulated host for each test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "tests/support/environment.h"

namespace qvztest {

inline const char* PluginPath() { return QVZ_PLUGIN_PATH; }

// QVZDEBUG as the plugin sees it at start-up; restored when the scope ends.
class ScopedQvzDebug {
 public:
  explicit ScopedQvzDebug(std::optional<std::string> value) {
    if (const char* old = getenv("QVZDEBUG")) saved_ = old;
    if (value) {
      SetEnvironment("QVZDEBUG", value->c_str());
    } else {
      UnsetEnvironment("QVZDEBUG");
    }
  }
  ~ScopedQvzDebug() {
    if (saved_) {
      SetEnvironment("QVZDEBUG", saved_->c_str());
    } else {
      UnsetEnvironment("QVZDEBUG");
    }
  }
  ScopedQvzDebug(const ScopedQvzDebug&) = delete;
  ScopedQvzDebug& operator=(const ScopedQvzDebug&) = delete;

 private:
  std::optional<std::string> saved_;
};

// A host with the plugin loaded; QVZDEBUG unset unless given.
inline std::unique_ptr<qvzhost::Host> LoadPlugin(qvzhost::HostOptions options = {},
                                                 std::optional<std::string> qvzdebug = std::nullopt) {
  ScopedQvzDebug debug(std::move(qvzdebug));
  auto host = std::make_unique<qvzhost::Host>(std::move(options));
  host->Load(PluginPath());
  return host;
}

// Every reference the plugin obtained was released, and no release was wrong.
inline void ExpectLedgerBalanced(const qvzhost::Host& host) {
  EXPECT_TRUE(host.Ledger().Balanced()) << host.Ledger().Summary();
}

// Trace lines and delivered exceptions since the last call, in order; an exception reads
// "NilObjectException: NSURLRequestQVZ is nil (error number 0)".
inline std::vector<std::string> TakeEventTexts(qvzhost::Host& host) {
  std::vector<std::string> texts;
  for (auto& event : host.TakeEvents()) {
    texts.push_back(event.kind == qvzhost::HostEvent::Kind::Trace ? event.line : event.exception.ToString());
  }
  return texts;
}

// The method record registered with exactly this declaration text.
inline const qvzhost::MethodInfo& MethodByText(const qvzhost::ClassInfo& cls, std::string_view text,
                                               bool shared = false) {
  for (const auto& m : shared ? cls.sharedMethods : cls.methods) {
    if (m.text == text) return m;
  }
  throw std::runtime_error(cls.name + " registers no method \"" + std::string(text) + "\"");
}

// References the test holds; released at ReleaseAll or at the end of the scope.
class OwnedObjects {
 public:
  explicit OwnedObjects(qvzhost::Host& host) : host_(host) {}
  ~OwnedObjects() { ReleaseAll(); }
  OwnedObjects(const OwnedObjects&) = delete;
  OwnedObjects& operator=(const OwnedObjects&) = delete;

  qvzhost::Value Keep(qvzhost::Value object) {
    if (object.kind == qvzhost::Value::Kind::Object) held_.push_back(object);
    return object;
  }
  // A live object for a parameter whose class the host has no model of (MemoryBlock, FolderItem,
  // Dictionary, Date, NSErrorQVZ): the host accepts any object there.
  qvzhost::Value StandIn() { return Keep(qvzhost::Value::Object(host_.MakeObject("RuntimeException"))); }
  void ReleaseAll() {
    for (const auto& object : held_) host_.Release(object);
    held_.clear();
  }

 private:
  qvzhost::Host& host_;
  std::vector<qvzhost::Value> held_;
};

}  // namespace qvztest
