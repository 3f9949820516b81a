// How a refusal reaches the host: message build, exception object, raise,
// releases, and what each host shortcoming changes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "plugin_fixture.h"

namespace {

using qvzhost::HostOptions;
using qvzhost::Value;
using qvztest::LoadPlugin;

// Creates an NSURLConnectionQVZ with a nil request: always refused, unless
// the host cannot raise, in which case the instance survives inert.
std::optional<qvzhost::RaisedException> RefuseConnection(qvzhost::Host& host) {
  host.ClearCallLog();
  Value connection = host.New("NSURLConnectionQVZ", {Value::Nil()});
  auto exception = host.TakeException();
  EXPECT_EQ(connection.IsNil(), exception.has_value());
  host.Release(connection);
  return exception;
}

TEST(ExceptionPath, BuildsTheMessageThenRaisesAndReleasesInOrder) {
  const struct {
    double host;
    std::vector<std::string> calls;
  } cases[] = {
      {2020.02,
       {"REALBuildStringWithEncoding", "PluginNewInstance", "REALSetPropValueString", "REALSetPropValueInteger",
        "RuntimeRaiseException", "REALUnlockObject", "REALUnlockString"}},
      {2012.0,
       {"REALBuildStringWithEncoding", "PluginNewInstance", "REALSetPropValueString", "REALSetPropValueInteger",
        "RuntimeRaiseException", "REALUnlockObject", "REALUnlockString"}},
      // Before 2012.0 the host builds untagged bytes and the plugin tags them.
      {2011.04,
       {"REALBuildString", "REALSetStringEncoding", "PluginNewInstance", "REALSetPropValueString",
        "REALSetPropValueInteger", "RuntimeRaiseException", "REALUnlockObject", "REALUnlockString"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    auto host = LoadPlugin(HostOptions{.hostVersion = c.host});
    auto exception = RefuseConnection(*host);
    ASSERT_TRUE(exception.has_value());
    EXPECT_EQ(exception->className, "NilObjectException");
    EXPECT_EQ(exception->message, "NSURLRequestQVZ is nil");
    EXPECT_EQ(exception->errorNumber, 0);
    EXPECT_EQ(host->CallNames(), c.calls);
    qvztest::ExpectLedgerBalanced(*host);
  }
}

// Each row: what the host lacks, and what user code then meets.
TEST(ExceptionPath, DegradesAsTheHostAllows) {
  const struct {
    const char* what;
    HostOptions options;
    std::optional<std::string> className;  // nothing: no exception at all
    std::optional<std::string> message;
  } cases[] = {
      {"class missing", {.missingClasses = {"NilObjectException"}}, "RuntimeException", "NSURLRequestQVZ is nil"},
      {"both classes missing",
       {.missingClasses = {"NilObjectException", "RuntimeException"}},
       std::nullopt,
       std::nullopt},
      {"string builds fail", {.failStringBuildsFrom = 1}, "NilObjectException", std::nullopt},
      {"no REALBuildStringWithEncoding",
       {.missingEntries = {"REALBuildStringWithEncoding"}},
       "NilObjectException",
       std::nullopt},
      {"no PluginNewInstance", {.missingEntries = {"PluginNewInstance"}}, std::nullopt, std::nullopt},
      {"no RuntimeRaiseException", {.missingEntries = {"RuntimeRaiseException"}}, std::nullopt, std::nullopt},
      {"no REALSetPropValueString", {.missingEntries = {"REALSetPropValueString"}}, "NilObjectException", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto host = LoadPlugin(c.options);
    auto exception = RefuseConnection(*host);
    if (!c.className) {
      EXPECT_FALSE(exception.has_value()) << exception->ToString();
    } else {
      ASSERT_TRUE(exception.has_value());
      EXPECT_EQ(exception->className, *c.className);
      EXPECT_EQ(exception->message, c.message);
      EXPECT_EQ(exception->errorNumber, 0);
    }
    qvztest::ExpectLedgerBalanced(*host);
  }
}

// A failed lookup is not remembered: the entry is asked for again next time.
TEST(ExceptionPath, AsksForAnEntryAgainAfterItWasMissing) {
  {
    auto host = LoadPlugin();
    const std::size_t before = host->ResolveCount("PluginNewInstance");
    RefuseConnection(*host);
    RefuseConnection(*host);
    EXPECT_EQ(host->ResolveCount("PluginNewInstance"), before + 1) << "a found entry is cached";
  }
  auto missing = LoadPlugin(HostOptions{.missingEntries = {"PluginNewInstance"}});
  const std::size_t before = missing->ResolveCount("PluginNewInstance");
  RefuseConnection(*missing);
  RefuseConnection(*missing);
  // Each refusal asks twice (the named class, then RuntimeException).
  EXPECT_EQ(missing->ResolveCount("PluginNewInstance"), before + 4);
}

}  // namespace
