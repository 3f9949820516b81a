// Start-up as the host sees it: record version, registration order, flags by
// host version, missing entry points and the QVZDEBUG switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "plugin_fixture.h"

namespace {

using qvzhost::ClassInfo;
using qvzhost::HostOptions;
using qvztest::LoadPlugin;

// Loads the plugin into hosts that differ in version, in the entries they offer or in QVZDEBUG,
// then compares what the host recorded with fixed expectations. Start-up has finished by the time
// LoadPlugin returns, so most tests just read the host's class records and call log; the debug
// test also makes a call to see whether it is traced. The list below is compared in order as well
// as in content, and it has NSURLRequestQVZ ahead of NSMutableURLRequestQVZ, which names it as
// superclass.
const std::vector<std::string> kRegistrationOrder = {
    "NSURLRequestQVZ",           "NSMutableURLRequestQVZ",
    "NSURLResponseQVZ",          "NSURLDownloadQVZ",
    "NSURLConnectionQVZ",        "NSURLAuthenticationChallengeQVZ",
    "NSURLCredentialStorageQVZ", "NSURLProtectionSpaceQVZ",
    "NSURLCredentialQVZ",        "NSURLCacheQVZ",
    "NSCachedURLResponseQVZ",
};

std::vector<std::string> RegisteredNames(const qvzhost::Host& host) {
  std::vector<std::string> names;
  for (const ClassInfo* c : host.Classes()) names.push_back(c->name);
  return names;
}

const qvzhost::MethodInfo* FindMethod(const std::vector<qvzhost::MethodInfo>& methods, const std::string& text) {
  // The text must match to the character, default values included. The pointer goes into the
  // host's own vector, so it must not outlive the host.
  auto it = std::find_if(methods.begin(), methods.end(), [&](const auto& m) { return m.text == text; });
  return it == methods.end() ? nullptr : &*it;
}

// What a host of each version receives.
TEST(Registration, AdaptsRecordsToEachHostVersion) {
  // Rows sit on both sides of the changes: 2012.99 still gets record version 10 and 2013.0 gets
  // 11, 2019.01 has six cache methods and 2019.02 has seven, 2020.01 gets the replaced flags and
  // 2020.02 the listed ones. A host with no version is treated like 2011.04.
  const struct {
    std::optional<double> host;
    std::uint32_t recordVersion;
    bool legacyFlagsKept;  // 0x308 / 0x30A as listed, else 0x4 / 0x6
    std::size_t cacheMethods;
  } cases[] = {
      {std::nullopt, 9, false, 6}, {2011.04, 9, false, 6},  {2012.0, 10, false, 6},  {2012.99, 10, false, 6},
      {2013.0, 11, false, 6},      {2013.03, 12, false, 6}, {2013.04, 13, false, 6}, {2019.01, 13, false, 6},
      {2019.02, 13, false, 7},     {2020.01, 13, false, 7}, {2020.02, 13, true, 7},  {2025.0, 13, true, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host ? std::to_string(*c.host) : std::string("no version"));
    auto host = LoadPlugin(HostOptions{.hostVersion = c.host});
    // The message after << is evaluated on failure alone, when the list has an element, so front()
    // is not reached on an empty list.
    EXPECT_TRUE(host->Refusals().empty()) << host->Refusals().front().ToString();
    EXPECT_EQ(host->ReportedRecordVersion(), static_cast<int32_t>(c.recordVersion));
    EXPECT_EQ(RegisteredNames(*host), kRegistrationOrder);
    for (const ClassInfo* cls : host->Classes()) EXPECT_EQ(cls->recordVersion, c.recordVersion) << cls->name;

    // On a 2020.01 host this is 0x4, on a 2020.02 host 0x308; the class, its methods and its
    // shared methods must all agree with it.
    const std::uint32_t member = c.legacyFlagsKept ? 0x308 : 0x4;
    const ClassInfo& download = host->Class("NSURLDownloadQVZ");
    EXPECT_EQ(download.flags, member);
    for (const auto& m : download.methods) EXPECT_EQ(m.flags, member) << m.text;
    for (const auto& m : download.sharedMethods) EXPECT_EQ(m.flags, member) << m.text;
    EXPECT_EQ(download.properties.at(0).flags, c.legacyFlagsKept ? 0x30Au : 0x6u);

    const ClassInfo& cache = host->Class("NSURLCacheQVZ");
    ASSERT_EQ(cache.methods.size(), c.cacheMethods);
    const auto* dateOverload = FindMethod(cache.methods, "removeCachedResponsesSinceDate(d as date)");
    ASSERT_NE(dateOverload, nullptr);
    EXPECT_EQ(dateOverload->flags, member);
    // The dateTime overload is the seventh method, so it must be found from 2019.02 on and be
    // absent before, while the date overload is there on every host.
    EXPECT_EQ(FindMethod(cache.methods, "removeCachedResponsesSinceDate(d as dateTime)") != nullptr,
              c.cacheMethods == 7);

    const auto* pem =
        FindMethod(host->Class("NSURLCredentialQVZ").sharedMethods,
                   "credentialWithPEM(Data as MemoryBlock, Password as String = \"\") as NSURLCredentialQVZ");
    ASSERT_NE(pem, nullptr);
    EXPECT_EQ(pem->flags, member);

    // Flags the rule never touches.
    EXPECT_EQ(host->Class("NSURLCredentialQVZ").sharedProperties.at(0).flags, 0x26u);
    // Looked up by position, so reordering this class's methods changes which record is checked.
    EXPECT_EQ(host->Class("NSURLCredentialQVZ").methods.at(1).flags, 0x84u);
    // Stays 0x4 even on 2020.02, where the download class has 0x308.
    EXPECT_EQ(host->Class("NSURLRequestQVZ").flags, 0x4u);
    qvztest::ExpectLedgerBalanced(*host);
  }
}

// The subclass registers size 0 and no constructor or destructor routine, because it keeps no data
// of its own; the other ten have 16 bytes placed straight after the instance header.
TEST(Registration, RoundsInstanceSizesAndLaysOutTheChain) {
  auto host = LoadPlugin();
  for (const ClassInfo* cls : host->Classes()) {
    if (cls->name == "NSMutableURLRequestQVZ") {
      EXPECT_EQ(cls->instanceSize, 0);
      EXPECT_EQ(cls->constructorRoutine, 0u);
      EXPECT_EQ(cls->destructorRoutine, 0u);
      EXPECT_EQ(cls->superclassName, "NSURLRequestQVZ");
    } else {
      EXPECT_EQ(cls->instanceSize, 16) << cls->name;
      EXPECT_EQ(cls->instanceOffset, qvzhost::kInstanceHeaderSize) << cls->name;
      EXPECT_TRUE(cls->superclassName.empty()) << cls->name;
    }
  }
}

// A host that lacks an entry loses only what that entry does.
TEST(Registration, GoesOnWithoutTheOptionalStartUpEntries) {
  {
    auto host = LoadPlugin(HostOptions{.missingEntries = {"RegisterPluginVersion"}});
    EXPECT_FALSE(host->ReportedRecordVersion().has_value());
    EXPECT_EQ(RegisteredNames(*host), kRegistrationOrder);
    // Records still carry 13 although nothing was reported: the number does not depend on the
    // report having succeeded.
    EXPECT_EQ(host->Classes().front()->recordVersion, 13u);
  }
  {
    auto host = LoadPlugin(HostOptions{.missingEntries = {"PluginRegisterClass"}});
    EXPECT_TRUE(host->Classes().empty());
    // The version is reported even though no class can be registered afterwards.
    EXPECT_EQ(host->ReportedRecordVersion(), 13);
    EXPECT_TRUE(host->TakeTraceLines().empty());
  }
  {
    // Without REALGetRBVersion the host is taken for the oldest one.
    auto host = LoadPlugin(HostOptions{.missingEntries = {"REALGetRBVersion"}});
    EXPECT_EQ(host->ReportedRecordVersion(), 9);
    EXPECT_EQ(host->Class("NSURLCacheQVZ").methods.size(), 6u);
    EXPECT_EQ(host->Class("NSURLDownloadQVZ").flags, 0x4u);
  }
}

// Start-up asks for the two start-up entries directly and touches no other.
TEST(Registration, StartUpCallsOnlyTheRegistrationEntries) {
  auto host = LoadPlugin();
  std::vector<std::string> calls = host->CallNames();
  // Stops the test here if the log is too short for the two indexed reads below.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], "REALGetRBVersion");
  EXPECT_EQ(calls[1], "RegisterPluginVersion");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "PluginRegisterClass"), 11);
  // Two start-up calls plus eleven registrations make 13, which leaves no room for a call to any
  // other entry.
  EXPECT_EQ(calls.size(), 13u);
}

// The whole value must equal 1, true or yes, in any letter case: "TrUe" turns the trace on, while
// "yes " with its trailing space and "truee" leave it off.
TEST(DebugSwitch, QvzDebugTurnsTheTraceOnOnlyForItsThreeWords) {
  const struct {
    std::optional<std::string> value;
    bool on;
  } cases[] = {
      {std::nullopt, false}, {"1", true},     {"true", true}, {"TRUE", true}, {"TrUe", true},   {"yes", true},
      {"YES", true},         {"yEs", true},   {"", false},    {"0", false},   {"false", false}, {"no", false},
      {"on", false},         {"yes ", false}, {" 1", false},  {"11", false},  {"truee", false}, {"y", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? "QVZDEBUG=\"" + *c.value + "\"" : std::string("QVZDEBUG unset"));
    auto host = LoadPlugin({}, c.value);
    EXPECT_TRUE(host->TakeTraceLines().empty()) << "start-up writes no line";
    // LoadPlugin has already restored the environment by now, so this shows the setting was taken
    // during loading and kept.
    EXPECT_EQ(host->SharedGet("NSURLCredentialQVZ", "Debugging").boolean, c.on);
    host->SharedCall("NSURLConnectionQVZ", "canHandleRequest", {qvzhost::Value::Nil()});
    std::vector<std::string> lines = host->TakeTraceLines();
    if (c.on) {
      EXPECT_EQ(lines, std::vector<std::string>{"QVZ Debug: canHandleRequest"});
    } else {
      EXPECT_TRUE(lines.empty());
    }
  }
}

}  // namespace
