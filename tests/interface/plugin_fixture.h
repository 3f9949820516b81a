// Loads the built plugin into a fresh simulated host for each test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <optional>
#include <string>

#include "host/host.h"

namespace qvztest {

inline const char* PluginPath() { return QVZ_PLUGIN_PATH; }

// QVZDEBUG as the plugin sees it at start-up; restored when the scope ends.
class ScopedQvzDebug {
 public:
  explicit ScopedQvzDebug(std::optional<std::string> value) {
    if (const char* old = getenv("QVZDEBUG")) saved_ = old;
    if (value) {
      setenv("QVZDEBUG", value->c_str(), 1);
    } else {
      unsetenv("QVZDEBUG");
    }
  }
  ~ScopedQvzDebug() {
    if (saved_) {
      setenv("QVZDEBUG", saved_->c_str(), 1);
    } else {
      unsetenv("QVZDEBUG");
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

}  // namespace qvztest
