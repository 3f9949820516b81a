// NSURLConnectionQVZ.sendSynchronousRequest loads nothing: it empties its two byref slots,
// error first, releasing what they held, and answers nil.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "plugin_fixture.h"

namespace {

using qvzhost::Value;
using qvztest::LoadPlugin;
using qvztest::OwnedObjects;

TEST(SendSynchronousRequest, ReleasesAndClearsBothSlotsErrorFirstAndAnswersNil) {
  const struct {
    bool request, response, error;
  } cases[] = {
      {true, true, true}, {false, true, true}, {true, true, false}, {true, false, true}, {false, false, false},
  };
  for (bool tracing : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(tracing ? "tracing" : "trace off") + ", request " + (c.request ? "set" : "nil") +
                   ", response slot " + (c.response ? "set" : "nil") + ", error slot " + (c.error ? "set" : "nil"));
      auto host = LoadPlugin({}, tracing ? std::optional<std::string>("1") : std::nullopt);
      {
        OwnedObjects owned(*host);
        const Value request = c.request ? owned.Keep(host->NewBare("NSURLRequestQVZ")) : Value::Nil();
        const Value response = c.response ? owned.Keep(host->NewBare("NSURLResponseQVZ")) : Value::Nil();
        // NSErrorQVZ is not registered here; the host takes any object in its place.
        const Value error = c.error ? owned.StandIn() : Value::Nil();
        std::vector<std::string> releases;
        if (c.error) releases.push_back("(" + qvzhost::DescribeValue(error, &*host) + ")");
        if (c.response) releases.push_back("(" + qvzhost::DescribeValue(response, &*host) + ")");

        host->ClearCallLog();
        const Value got = host->SharedCall("NSURLConnectionQVZ", "sendSynchronousRequest", {request, response, error});
        EXPECT_TRUE(got.IsNil()) << qvzhost::DescribeValue(got, &*host);
        EXPECT_EQ(host->LastByRefSlots(), (std::vector<void*>{nullptr, nullptr}));

        std::vector<std::string> unlocked;
        for (const auto& call : host->CallLog()) {
          EXPECT_EQ(call.entry, "REALUnlockObject") << call.detail;
          unlocked.push_back(call.detail);
        }
        EXPECT_EQ(unlocked, releases);
        // Only the slots' references went: the caller's own are still alive.
        for (const Value& held : {response, error}) {
          if (held.IsNil()) continue;
          EXPECT_NE(host->InstanceMemory(held), nullptr) << qvzhost::DescribeValue(held, &*host) << " died";
        }

        EXPECT_EQ(qvztest::TakeEventTexts(*host),
                  tracing ? std::vector<std::string>{"QVZ Debug: sendSynchronousRequest"} : std::vector<std::string>{});
      }
      qvztest::ExpectLedgerBalanced(*host);
    }
  }
}

}  // namespace
