// The trace switched at run time through NSURLCredentialQVZ.Debugging, whatever QVZDEBUG
// turned on at start-up.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "plugin_fixture.h"

namespace {

using qvzhost::Host;
using qvzhost::Value;
using qvztest::LoadPlugin;

const std::vector<std::string> kProbeLines = {
    "QVZ Debug: canHandleRequest",
    "QVZ Debug: NSURLCredentialConstructor",
    "QVZ Debug: NSURLCredentialDestructor",
};

// Traced routines: a shared method, and a class constructor and destructor.
std::vector<std::string> Probe(Host& host) {
  EXPECT_FALSE(host.SharedCall("NSURLConnectionQVZ", "canHandleRequest", {Value::Nil()}).boolean);
  const Value credential = host.New("NSURLCredentialQVZ");
  EXPECT_FALSE(credential.IsNil());
  host.Release(credential);
  return qvztest::TakeEventTexts(host);
}

bool Debugging(Host& host) {
  const Value v = host.SharedGet("NSURLCredentialQVZ", "Debugging");
  EXPECT_EQ(v.kind, Value::Kind::Boolean);
  return v.boolean;
}

TEST(TraceSwitch, DebuggingTurnsTheTraceOnAndOffInBothDirections) {
  const struct {
    std::optional<std::string> qvzdebug;
    bool atStart;
  } starts[] = {{std::nullopt, false}, {"0", false}, {"1", true}, {"Yes", true}};
  // Values assigned in turn: each change, and each value assigned twice.
  const bool assignments[] = {false, true, true, false, false, true, false};
  for (const auto& s : starts) {
    SCOPED_TRACE(s.qvzdebug ? "QVZDEBUG=" + *s.qvzdebug : std::string("QVZDEBUG unset"));
    auto host = LoadPlugin({}, s.qvzdebug);
    EXPECT_EQ(Debugging(*host), s.atStart);
    EXPECT_EQ(Probe(*host), s.atStart ? kProbeLines : std::vector<std::string>{});
    for (bool on : assignments) {
      SCOPED_TRACE(std::string("Debugging = ") + (on ? "true" : "false"));
      host->SharedSet("NSURLCredentialQVZ", "Debugging", Value::Boolean(on));
      EXPECT_EQ(qvztest::TakeEventTexts(*host), std::vector<std::string>{}) << "the switch itself writes nothing";
      EXPECT_EQ(Debugging(*host), on);
      EXPECT_EQ(Probe(*host), on ? kProbeLines : std::vector<std::string>{});
    }
    qvztest::ExpectLedgerBalanced(*host);
  }
}

// Each routine looks at the switch when it runs: a credential born with the trace on and
// released with it off writes only its constructor line, and the other way round.
TEST(TraceSwitch, EachRoutineReadsTheSwitchWhenItRuns) {
  for (bool onAtBirth : {true, false}) {
    SCOPED_TRACE(onAtBirth ? "on, then off" : "off, then on");
    auto host = LoadPlugin({}, onAtBirth ? std::optional<std::string>("1") : std::nullopt);
    const Value credential = host->New("NSURLCredentialQVZ");
    host->SharedSet("NSURLCredentialQVZ", "Debugging", Value::Boolean(!onAtBirth));
    host->Release(credential);
    EXPECT_EQ(qvztest::TakeEventTexts(*host),
              std::vector<std::string>{onAtBirth ? "QVZ Debug: NSURLCredentialConstructor"
                                                 : "QVZ Debug: NSURLCredentialDestructor"});
    qvztest::ExpectLedgerBalanced(*host);
  }
}

}  // namespace
