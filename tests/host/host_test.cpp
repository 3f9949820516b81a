/*
 * Drives the plugin host in process: a test builds a Host, loads a fixture plugin into it, makes
 * objects, calls members or runs scripts, and compares what comes back with fixed values. Besides
 * results, the host keeps a call log, captured trace lines, a pending exception and a ledger of
 * references, and the tests read these to see what the plugin did along the way. The Take
 * functions hand over what has gathered and empty it, so a test takes once beforehand to drop
 * earlier output. The fixture's fault is chosen through an environment variable, which has to be
 * set or cleared before Load. Many tests release what they made and then ask whether the ledger
 * balances; the text conversion table at the end needs no host.
 */
#include "host/host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

#ifndef _WIN32
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "host/answers.h"
#include "host/entry_list.h"
#include "host/record_layout.h"
#include "host/script.h"
#include "tests/support/environment.h"

namespace qvzhost {
namespace {

// The environment belongs to the whole process, so the variable is cleared on both sides: before,
// against a value inherited from the shell, and after, for the tests that follow.
class FixtureHost : public ::testing::Test {
 protected:
  void SetUp() override { qvztest::UnsetEnvironment("QVZ_FIXTURE_FAULT"); }
  void TearDown() override { qvztest::UnsetEnvironment("QVZ_FIXTURE_FAULT"); }
};

// The base has to come first, since a child is accepted only when its superclass is already
// registered; the child-first case below shows the refusal.
TEST_F(FixtureHost, RegistersInOrderAndFillsInstanceOffsets) {
  Host host;
  host.Load(QVZ_FIXTURE_PLUGIN);
  // The streamed text is evaluated only when the expectation fails. The list then has an element,
  // so front() is not called on an empty list.
  EXPECT_TRUE(host.Refusals().empty()) << host.Refusals().front().ToString();
  ASSERT_EQ(host.Classes().size(), 2u);
  const ClassInfo& base = *host.Classes()[0];
  const ClassInfo& child = *host.Classes()[1];
  EXPECT_EQ(base.name, "FixtureBase");
  EXPECT_EQ(child.superclass, &base);
  // The offsets are read back from the class records themselves. The base's block starts at 48 and
  // the child's at 64, so the base's own data takes the 16 bytes between them.
  EXPECT_EQ(record::I64(base.record, record::kInstanceOffset), 48);
  EXPECT_EQ(record::I64(child.record, record::kInstanceOffset), 64);
  EXPECT_EQ(host.ReportedRecordVersion(), 13);
  EXPECT_EQ(base.constants.size(), 2u);
  EXPECT_EQ(base.properties[1].attributes.size(), 1u);
  EXPECT_TRUE(host.TakeTraceLines().empty());  // start-up writes nothing
  // The version is reported before any class, then comes one registration call for each of the two
  // classes.
  const std::vector<std::string> expected = {"RegisterPluginVersion", "PluginRegisterClass", "PluginRegisterClass"};
  EXPECT_EQ(host.CallNames(), expected);
}

// One way to spoil the fixture's records. The fault string is both the value of the environment
// variable and the source of the test's name; the other two are matched as substrings, so a case
// pins only the wording that sets it apart.
struct FaultCase {
  const char* fault;
  const char* record;  // part of the record text of the refusal
  const char* text;    // part of the fault text
};

// Has no SetUp, because each test sets the variable itself; only the clearing afterwards is
// shared, so that later tests load the fixture unspoiled.
class Validation : public ::testing::TestWithParam<FaultCase> {
 protected:
  void TearDown() override { qvztest::UnsetEnvironment("QVZ_FIXTURE_FAULT"); }
};

// The variable must be set before Load, which is when the records are checked. Only the first
// refusal is examined, so further ones caused by the same fault do not matter.
TEST_P(Validation, RefusesTheFaultyRecordAndNamesIt) {
  qvztest::SetEnvironment("QVZ_FIXTURE_FAULT", GetParam().fault);
  Host host;
  host.Load(QVZ_FIXTURE_PLUGIN);
  ASSERT_FALSE(host.Refusals().empty());
  const Refusal& r = host.Refusals().front();
  EXPECT_NE(r.record.find(GetParam().record), std::string::npos) << r.ToString();
  EXPECT_NE(r.fault.find(GetParam().text), std::string::npos) << r.ToString();
  // A refusal must also keep the class out of the registry; reporting it alone would not be
  // enough.
  EXPECT_EQ(host.FindClass(r.className), nullptr);
}

// Indexes in the record texts count from zero, so "method 2" is the third entry. The duplicate
// overload is spelled in capitals, which does not make it a different one.
INSTANTIATE_TEST_SUITE_P(
    Faults, Validation,
    ::testing::Values(FaultCase{"record-version", "ClassDefinition", "recordVersion 14"},
                      FaultCase{"instance-size", "ClassDefinition", "multiple of 16"},
                      FaultCase{"class-flags", "ClassDefinition", "classFlags 0x40000"},
                      FaultCase{"reserved-class", "ClassDefinition", "reserved slot at offset 104"},
                      FaultCase{"null-method-list", "method list", "null list"},
                      FaultCase{"method-declaration", "method 0", "does not parse"},
                      FaultCase{"method-routine", "method 1", "routine is null"},
                      FaultCase{"method-reserved", "method 1", "reserved slot"},
                      FaultCase{"duplicate-overload", "method 2 \"HALF(x as DOUBLE) as boolean\"",
                                "duplicate overload"},
                      FaultCase{"property-type", "property 1 Counter", "typeName"},
                      FaultCase{"field-offset", "property 0 Handle", "fieldOffset 16"},
                      FaultCase{"constant", "constant 0", "'=' expected"},
                      FaultCase{"event", "event 0", "does not parse"},
                      FaultCase{"attribute-value", "attribute 0", "value is null"},
                      FaultCase{"default-type", "method 2", "does not suit"},
                      FaultCase{"child-first", "ClassDefinition", "superclass FixtureBase is not registered"}),
    [](const auto& info) {
      std::string n = info.param.fault;
      // GoogleTest takes only letters, digits and underscores in a parameter name, so
      // "record-version" becomes "record_version". The names must also differ from each other, and
      // so must the fault strings.
      for (char& c : n) c = c == '-' ? '_' : c;
      return n;
    });

// The plugin is the same unspoiled fixture that the default host accepts; only the host version
// differs, so the refusal depends on the version alone.
TEST_F(FixtureHost, OlderHostRefusesFlagsItDoesNotKnow) {
  Host host({.hostVersion = 2019.02});
  host.Load(QVZ_FIXTURE_PLUGIN);
  ASSERT_FALSE(host.Refusals().empty());
  EXPECT_NE(host.Refusals()[0].fault.find("methodFlags 0x308"), std::string::npos);
}

TEST_F(FixtureHost, LoadErrorsAreOneLine) {
  struct Case {
    const char* path;
    const char* text;
  };
  // Three stages at which loading can fail: the path does not exist, the file exists but is no
  // library, and the library loads but lacks the entry function.
  for (const Case& c : {Case{"/no/such/plugin.so", "no such file"}, Case{"/etc/hostname", "not a loadable shared"},
                        Case{QVZ_FIXTURE_NO_EXPORT, "does not export REALPluginMain"}}) {
    // A new Host for each path keeps one failed load from influencing the next.
    Host host;
    try {
      host.Load(c.path);
      // Reached only if Load did not throw. It records a failure without leaving the test, so the
      // remaining paths are still tried.
      ADD_FAILURE() << c.path << " loaded";
    } catch (const HostError& e) {
      EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
    }
  }
}

TEST_F(FixtureHost, ReloadStartsWithFreshStatics) {
  // Reading Counter raises a static count in the plugin. If the library stayed mapped after
  // Unload, the second round would read 3 and 4 in place of 1 and 2.
  for (int round = 0; round < 3; ++round) {
    Host host;
    host.Load(QVZ_FIXTURE_PLUGIN);
    Value obj = host.NewBare("FixtureBase");
    EXPECT_EQ(host.Get(obj, "Counter").integer, 1);
    EXPECT_EQ(host.Get(obj, "Counter").integer, 2);
    // Releasing the object can run the plugin's destructor, so it has to come before Unload.
    host.Release(obj);
    EXPECT_TRUE(host.Unload());
  }
}

TEST_F(FixtureHost, InstanceLayoutAndHostServedAccessors) {
  Host host;
  host.Load(QVZ_FIXTURE_PLUGIN);
  Value child = host.New("FixtureChild");
  host.Set(child, "Handle", Value::Integer(5));
  host.Set(child, "Extra", Value::Integer(-9));
  // The values are checked twice, in raw memory and through Get, so the accessors and the layout
  // must agree. Handle lies in the base's block at 48 although it was set on a child; Extra lies
  // in the child's block at 64.
  uint8_t* memory = host.InstanceMemory(child);
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(record::I64(memory, 48), 5);
  EXPECT_EQ(record::I64(memory, 64), -9);
  EXPECT_EQ(host.Get(child, "Handle").integer, 5);
  EXPECT_EQ(host.Get(child, "Extra").integer, -9);
  host.Release(child);
  // Construction runs from base to child and destruction the other way round. The lines are taken
  // once, after the release, so the list covers the whole life of the object.
  const std::vector<std::string> lines = {"QVZ Debug: BaseConstructor", "QVZ Debug: ChildConstructor",
                                          "QVZ Debug: ChildDestructor", "QVZ Debug: BaseDestructor"};
  EXPECT_EQ(host.TakeTraceLines(), lines);
  EXPECT_TRUE(host.Ledger().Balanced()) << host.Ledger().Summary();
}

TEST_F(FixtureHost, ArgumentsAndResultsTravelWithTheirCTypes) {
  Host host;
  host.Load(QVZ_FIXTURE_PLUGIN);
  Value obj = host.NewBare("FixtureBase");
  // The lower 32 bits of INT64_MIN are all zero, so a value cut to 32 bits on the way would come
  // back as 0.
  EXPECT_EQ(host.Call(obj, "Echo", {Value::Integer(INT64_MIN)}).integer, INT64_MIN);
  EXPECT_DOUBLE_EQ(host.Call(obj, "Half", {Value::Integer(3)}).real, 1.5);
  EXPECT_TRUE(host.Call(obj, "Not", {Value::Boolean(false)}).boolean);
  EXPECT_FALSE(host.Call(obj, "Not").boolean);        // default true
  EXPECT_FALSE(host.Call(obj, "IsNilText").boolean);  // default "" is a host string
  EXPECT_TRUE(host.Call(obj, "IsNilText", {Value::Nil()}).boolean);
  // The result fits 1 + 2*10 + 3*100 + 4*1000, so each argument shows in its own digit. Swapping
  // the first two would give 4312.
  EXPECT_EQ(
      host.Call(obj, "Sum4", {Value::Integer(1), Value::Integer(2), Value::Integer(3), Value::Integer(4)}).integer,
      4321);
  // Three calls that must throw: an argument of the wrong type, a missing argument that has no
  // default, and a name the class does not have.
  EXPECT_THROW(host.Call(obj, "Echo", {Value::String("x")}), HostError);
  EXPECT_THROW(host.Call(obj, "Echo"), HostError);
  EXPECT_THROW(host.Call(obj, "NoSuchMember"), HostError);
  // Shared members and constants are reached through the class name, without an instance.
  host.SharedSet("FixtureBase", "Mode", Value::Integer(3));
  EXPECT_EQ(host.SharedGet("FixtureBase", "Mode").integer, 3);
  EXPECT_EQ(host.SharedGet("FixtureBase", "kAnswer").integer, 42);
  host.Set(obj, "Flag", Value::Boolean(true));  // assign routine
  EXPECT_TRUE(host.Get(obj, "Flag").boolean);
  EXPECT_THROW(host.Set(obj, "Counter", Value::Integer(1)), HostError);  // read-only
  host.Release(obj);
  // This also covers the calls that threw: the string argument of the refused Echo must not leave
  // a reference behind.
  EXPECT_TRUE(host.Ledger().Balanced()) << host.Ledger().Summary();
}

TEST_F(FixtureHost, ExceptionIsDeliveredAfterTheRoutineReturns) {
  Host host;
  host.Load(QVZ_FIXTURE_PLUGIN);
  Value obj = host.NewBare("FixtureBase");
  // Drops the entries from loading and from making the object, so the log below holds Raise alone.
  host.ClearCallLog();
  host.Call(obj, "Raise");
  // The two unlock calls come after RuntimeRaiseException. The routine therefore ran on to its end
  // and gave up its own references, while the host kept the exception for later.
  const std::vector<std::string> order = {
      "REALBuildStringWithEncoding", "PluginNewInstance", "REALSetPropValueString", "REALSetPropValueInteger",
      "RuntimeRaiseException",       "REALUnlockObject",  "REALUnlockString"};
  EXPECT_EQ(host.CallNames(), order);
  auto e = host.TakeException();
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->className, "NilObjectException");
  EXPECT_EQ(e->message, "fixture fault");
  EXPECT_EQ(e->errorNumber, 7);
  // Taking the exception removes it, so a second take finds nothing.
  EXPECT_FALSE(host.TakeException().has_value());
  // A constructor that raises gives nil and the instance dies.
  EXPECT_TRUE(host.New("FixtureBase", {Value::Boolean(true)}).IsNil());
  // This also clears the exception left by the failed constructor, so the next New starts with
  // none pending. The failed New gave nil, which leaves nothing to release.
  EXPECT_TRUE(host.TakeException().has_value());
  Value ok = host.New("FixtureBase", {Value::Boolean(false)});
  EXPECT_FALSE(ok.IsNil());
  host.Release(ok);
  host.Release(obj);
  EXPECT_TRUE(host.Ledger().Balanced()) << host.Ledger().Summary();
}

TEST_F(FixtureHost, MissingExceptionClassGivesNil) {
  Host host({.missingClasses = {"NilObjectException"}});
  host.Load(QVZ_FIXTURE_PLUGIN);
  Value obj = host.NewBare("FixtureBase");
  host.Call(obj, "Raise");  // the fixture does not fall back, so nothing is raised
  EXPECT_FALSE(host.TakeException().has_value());
  host.Release(obj);
  EXPECT_FALSE(host.Ledger().Errors().empty());  // it set properties on nil
}

TEST_F(FixtureHost, LedgerReportsBadReleases) {
  Host host;
  host.Load(QVZ_FIXTURE_PLUGIN);
  Value obj = host.NewBare("FixtureBase");
  // A bad release is recorded and the run goes on. The errors stay in the order they happened,
  // which the indexes below rely on.
  host.Call(obj, "DoubleRelease");
  host.Call(obj, "ReleaseNil");
  host.Release(obj);
  // The Value still names the object after its last release, so the ledger has to recognise it as
  // dead.
  host.Release(obj);  // dead object
  const auto& errors = host.Ledger().Errors();
  ASSERT_EQ(errors.size(), 3u) << host.Ledger().Summary();
  EXPECT_NE(errors[0].find("release of dead string"), std::string::npos);
  EXPECT_NE(errors[1].find("release of nil"), std::string::npos);
  EXPECT_NE(errors[2].find("release of dead object FixtureBase"), std::string::npos);
  // The surplus releases must not upset the count of living references, which ends at zero.
  EXPECT_EQ(host.Ledger().AliveCount(), 0u);
}

TEST_F(FixtureHost, LeftoverReferencesAreListed) {
  Host host;
  host.Load(QVZ_FIXTURE_PLUGIN);
  Value made = host.SharedCall("FixtureBase", "Make");
  ASSERT_FALSE(made.IsNil());
  void* text = host.MakeString("left over");
  // Both references are held on purpose while the list is taken. It follows the order of creation,
  // the object first and then the string.
  auto alive = host.Ledger().AliveRefs();
  ASSERT_EQ(alive.size(), 2u);
  EXPECT_NE(alive[0].description.find("FixtureBase"), std::string::npos);
  EXPECT_NE(alive[1].description.find("left over"), std::string::npos);
  host.Release(made);
  host.ReleaseString(text);
  EXPECT_TRUE(host.Ledger().Balanced());
}

TEST_F(FixtureHost, ByRefSlotHoldsAReferenceThePluginMayClear) {
  Host host;
  host.Load(QVZ_FIXTURE_PLUGIN);
  Value obj = host.NewBare("FixtureBase");
  Value other = host.NewBare("FixtureBase");
  host.Call(obj, "Clear", {other});
  ASSERT_EQ(host.LastByRefSlots().size(), 1u);
  EXPECT_EQ(host.LastByRefSlots()[0], nullptr);
  // Clearing the slot did not use up the caller's own reference, so the object is still released
  // here, exactly once.
  host.Release(other);
  host.Release(obj);
  EXPECT_TRUE(host.Ledger().Balanced()) << host.Ledger().Summary();
}

// The host names the overload it ran; a script's byref variable follows that overload's slot.
TEST_F(FixtureHost, ReportsTheOverloadItCalled) {
  Host host;
  host.Load(QVZ_FIXTURE_PLUGIN);
  Value obj = host.NewBare("FixtureBase");
  Value other = host.NewBare("FixtureBase");
  struct Case {
    std::vector<Value> args;
    int64_t result;
    const char* declaration;
  };
  // Each overload returns its own number, so the result shows which routine ran and the
  // declaration shows which one the host says it ran.
  const Case cases[] = {
      {{Value::Integer(5)}, 1, "Pick(n as Integer) as Integer"},
      {{other}, 2, "Pick(byref o as FixtureBase) as Integer"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host.Call(obj, "Pick", c.args).integer, c.result);
    ASSERT_NE(host.LastMethod(), nullptr);
    EXPECT_EQ(host.LastMethod()->text, c.declaration);
  }
  host.Get(obj, "Handle");
  // Reading a property calls no method, so the previous call's method must not linger here.
  EXPECT_EQ(host.LastMethod(), nullptr);
  Value made = host.New("FixtureBase", {Value::Boolean(false)});
  EXPECT_FALSE(made.IsNil());
  // A constructor counts as a method, so New sets it again.
  ASSERT_NE(host.LastMethod(), nullptr);
  EXPECT_EQ(host.LastMethod()->text, "Constructor(fail as boolean)");
  host.Release(made);
  host.Release(other);
  host.Release(obj);

  host.TakeEvents();
  // Passing o picks overload 2, which takes it byref and clears the slot. The script's o must
  // follow, and so x = o prints nil.
  auto script = ParseScript("o = new FixtureBase(false)\np = new FixtureBase(false)\nn = p.Pick(o)\nx = o\n");
  ASSERT_FALSE(script.error) << *script.error;
  std::ostringstream out;
  // RunScript gives back the error text, or nothing when the script ran to its end.
  EXPECT_FALSE(RunScript(host, script.statements, out));
  EXPECT_NE(out.str().find("= n: Integer 2\n> x = o\n= x: nil\n"), std::string::npos) << out.str();
  // Nothing here releases the script's objects, so a balanced ledger means that running the script
  // let go of them.
  EXPECT_TRUE(host.Ledger().Balanced()) << host.Ledger().Summary();
}

// A run-time error names the line and the column of the innermost expression that failed.
TEST_F(FixtureHost, ScriptErrorsNameTheLineAndTheColumn) {
  Host host;
  host.Load(QVZ_FIXTURE_PLUGIN);
  struct Case {
    std::string script, error;
  };
  // Lines and columns count from 1. In the first script "x = FixtureBase.Make(" fills 21 columns,
  // so the failing "new" stands at 22. A call without a fitting overload is reported where the
  // call expression begins.
  const Case cases[] = {
      {"x = FixtureBase.Make(new NoSuch)", "line 1, column 22: unknown class NoSuch"},
      {"\ny = nothing.Handle", "line 2, column 5: unknown variable or class nothing"},
      {"b = new FixtureBase(false)\nb.Echo(1, 2)",
       "line 2, column 1: no overload of FixtureBase.Echo takes (Integer, Integer)"},
      {"b = new FixtureBase(false)\n  b.Echo(zz)", "line 2, column 10: unknown variable zz"},
      {"  q.Handle = 1", "line 1, column 3: unknown variable or class q"},
  };
  for (const auto& c : cases) {
    auto script = ParseScript(c.script);
    ASSERT_FALSE(script.error) << *script.error;
    std::ostringstream out;
    EXPECT_EQ(RunScript(host, script.statements, out), c.error) << c.script;
    // One host serves all the scripts, so the events a failed one leaves are removed before the
    // next.
    host.TakeEvents();
  }
  // Some scripts fail after making b, so the ledger also shows that an error does not leak a
  // script's variables.
  EXPECT_TRUE(host.Ledger().Balanced()) << host.Ledger().Summary();
}

TEST_F(FixtureHost, ConvertsUnicodeAndReplacesMalformedUnits) {
  Host host;
  host.Load(QVZ_FIXTURE_PLUGIN);
  Value obj = host.NewBare("FixtureBase");
  // EF BF BD is the replacement character in UTF-8; it stands once in this result and twice in the
  // UTF-32 one. The text arrives as UTF-8 whatever encoding the plugin built it in.
  Value s16 = host.Call(obj, "Utf16");
  EXPECT_EQ(s16.text, "A\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBDZ");
  EXPECT_EQ(s16.encoding, kEncodingUTF8);
  Value s32 = host.Call(obj, "Utf32");
  EXPECT_EQ(s32.text, "A\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD\xEF\xBF\xBDZ");
  host.Release(obj);
  EXPECT_TRUE(host.Ledger().Balanced()) << host.Ledger().Summary();
}

TEST_F(FixtureHost, FailingStringBuildsAndMissingEntries) {
  {
    // String building fails from the first string on. The exception must still arrive, with its
    // message absent and not merely empty. The inner scope ends this host before the next one is
    // made.
    Host host({.failStringBuildsFrom = 1});
    host.Load(QVZ_FIXTURE_PLUGIN);
    Value obj = host.NewBare("FixtureBase");
    host.Call(obj, "Raise");
    auto e = host.TakeException();
    ASSERT_TRUE(e.has_value());
    EXPECT_FALSE(e->message.has_value());
    host.Release(obj);
  }
  Host host({.missingEntries = {"PluginRegisterClass"}});
  host.Load(QVZ_FIXTURE_PLUGIN);
  EXPECT_TRUE(host.Classes().empty());
  // Resolve is static and still answers according to the options of the host in use. A withheld
  // entry and an unknown name both give null, and the plugin then registers no class.
  EXPECT_EQ(Host::Resolve("PluginRegisterClass"), nullptr);
  EXPECT_NE(Host::Resolve("REALUnlockString"), nullptr);
  EXPECT_EQ(Host::Resolve("NoSuchEntry"), nullptr);
}

// Each of the thirteen entries of the host-side list is served, by a routine of its own.
TEST_F(FixtureHost, ServesEveryListedEntry) {
  Host host;
  host.Load(QVZ_FIXTURE_PLUGIN);
  ASSERT_EQ(kEntryCount, 13u);
  // A set drops duplicates, so if two names shared one routine its size would be 12 and not 13.
  std::set<void*> addresses;
  for (const char* name : kEntryNames) {
    void* address = Host::Resolve(name);
    EXPECT_NE(address, nullptr) << name;
    addresses.insert(address);
  }
  EXPECT_EQ(addresses.size(), kEntryCount);
}

TEST_F(FixtureHost, NoVersionHostOffersNoVersionEntry) {
  Host host({.hostVersion = std::nullopt});
  host.Load(QVZ_FIXTURE_PLUGIN);
  EXPECT_EQ(Host::Resolve("REALGetRBVersion"), nullptr);
  ASSERT_FALSE(host.Refusals().empty());  // version 13 is newer than a host without a version reads
  EXPECT_NE(host.Refusals()[0].fault.find("newer than this host reads"), std::string::npos);
}

TEST_F(FixtureHost, TraceLinesKeepTheirOrderPerCall) {
  Host host;
  host.Load(QVZ_FIXTURE_PLUGIN);
  Value obj = host.NewBare("FixtureBase");
  // Drops whatever making the object traced, so the next take holds only the lines of the call.
  host.TakeTraceLines();
  host.Call(obj, "Lines", {Value::Integer(3)});
  const std::vector<std::string> lines = {"QVZ Debug: line 0", "QVZ Debug: line 1", "QVZ Debug: line 2"};
  EXPECT_EQ(host.TakeTraceLines(), lines);
  // Zero lines must give an empty list: the earlier lines were taken, and no blank entry may stand
  // in for missing output.
  host.Call(obj, "Lines", {Value::Integer(0)});
  EXPECT_TRUE(host.TakeTraceLines().empty());
  host.Release(obj);
}

// Entry calls are left out of the log while logging is off; a probe, which makes many, leaves the
// log and the setting as they were.
TEST_F(FixtureHost, CallLogPausesAndAProbeLeavesItAsItWas) {
  Host host;
  host.Load(QVZ_FIXTURE_PLUGIN);
  host.ClearCallLog();
  // LogCalls returns the setting it replaces: true here, since logging starts switched on, and
  // false at the next switch.
  EXPECT_TRUE(host.LogCalls(false));
  host.Release(host.NewBare("FixtureBase"));
  EXPECT_TRUE(host.CallLog().empty());
  EXPECT_FALSE(host.LogCalls(true));
  Value obj = host.NewBare("FixtureBase");
  host.Call(obj, "Raise");
  const std::vector<std::string> raised = {
      "REALBuildStringWithEncoding", "PluginNewInstance", "REALSetPropValueString", "REALSetPropValueInteger",
      "RuntimeRaiseException",       "REALUnlockObject",  "REALUnlockString"};
  EXPECT_EQ(host.CallNames(), raised);
  host.TakeEvents();
  EXPECT_FALSE(AnswerAll(host).empty());
  EXPECT_EQ(host.CallNames(), raised) << "the probe's calls are not logged";
  host.Call(obj, "Raise");
  // Two Raise calls of seven entries each make 14; a logged probe call would push the number
  // higher.
  EXPECT_EQ(host.CallNames().size(), 2 * raised.size()) << "and logging is on again";
  host.Release(obj);
}

#ifndef _WIN32
// Points fd 2 at an anonymous file for the test's life and tells what reached it.
class StandardErrorFile {
 public:
  // The initialisers run before the body, so the old standard error is duplicated before dup2
  // replaces it. Saving it afterwards would save the new file instead.
  StandardErrorFile() : file_(memfd_create("test-stderr", MFD_CLOEXEC)), saved_(dup(2)) { dup2(file_, 2); }
  // Standard error is put back before the saved descriptor is closed; once closed, it could not be
  // restored.
  ~StandardErrorFile() {
    dup2(saved_, 2);
    close(saved_);
    close(file_);
  }
  // A copy would close the same two descriptors a second time and reset fd 2 too early.
  StandardErrorFile(const StandardErrorFile&) = delete;
  StandardErrorFile& operator=(const StandardErrorFile&) = delete;

  std::string Text() const {
    // Descriptor 2 shares its file offset with file_. Seeking to the end gives the size and leaves
    // the offset where the next write belongs, and pread then reads from the start without moving
    // it.
    std::string text(static_cast<size_t>(lseek(file_, 0, SEEK_END)), '\0');
    EXPECT_EQ(pread(file_, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    return text;
  }
  // Whether fd 2 is this file now (and not, say, a capture's).
  bool IsStandardError() const {
    struct stat a {
    }, b{};
    // Descriptor numbers say nothing here, since 2 and file_ always differ; the same inode on the
    // same device means the same file.
    return fstat(file_, &a) == 0 && fstat(2, &b) == 0 && a.st_ino == b.st_ino && a.st_dev == b.st_dev;
  }
  // Writes to the descriptor directly, past any stream buffer, so the text lands in the order of
  // the calls.
  static void Write(const std::string& line) { ASSERT_EQ(write(2, line.data(), line.size()), ssize_t(line.size())); }

 private:
  int file_;
  int saved_;
};

// A held capture leaves fd 2 on its file between calls; each call still gets exactly its own lines
// (also after a call whose lines filled the file), and what the host writes between calls or before
// the release reaches standard error in order, never a call's trace.
TEST_F(FixtureHost, HeldCaptureKeepsEachCallsLinesToItsCall) {
  // Declared before the host, so it is in place when capturing begins and is destroyed only after
  // the host.
  StandardErrorFile err;
  Host host;
  host.Load(QVZ_FIXTURE_PLUGIN);
  Value obj = host.NewBare("FixtureBase");
  host.TakeTraceLines();
  host.HoldTraceCapture();
  host.Call(obj, "Lines", {Value::Integer(2)});
  EXPECT_FALSE(err.IsStandardError()) << "held: fd 2 stays on the capture between calls";
  EXPECT_EQ(host.TakeTraceLines(), (std::vector<std::string>{"QVZ Debug: line 0", "QVZ Debug: line 1"}));
  // Descriptor 2 still points at the capture's file, so this text lands there and has to be kept
  // apart from the next call's lines.
  StandardErrorFile::Write("between calls\n");
  host.Call(obj, "Lines", {Value::Integer(1)});
  EXPECT_EQ(host.TakeTraceLines(), std::vector<std::string>{"QVZ Debug: line 0"});
  host.Call(obj, "Lines", {Value::Integer(0)});
  EXPECT_TRUE(host.TakeTraceLines().empty());
  // With its line end a line takes 18 to 22 bytes, so 70000 of them come to about 1.5 MB.
  const int64_t many = 70000;  // more than a held file keeps (1 MiB)
  host.Call(obj, "Lines", {Value::Integer(many)});
  const std::vector<std::string> lines = host.TakeTraceLines();
  ASSERT_EQ(lines.size(), static_cast<size_t>(many));
  EXPECT_EQ(lines.back(), "QVZ Debug: line " + std::to_string(many - 1));
  StandardErrorFile::Write("after the long call\n");
  host.Call(obj, "Lines", {Value::Integer(1)});
  EXPECT_EQ(host.TakeTraceLines(), std::vector<std::string>{"QVZ Debug: line 0"});
  StandardErrorFile::Write("before the release\n");
  // Puts fd 2 back on the file that was standard error before the hold.
  host.ReleaseTraceCapture();
  EXPECT_TRUE(err.IsStandardError());
  StandardErrorFile::Write("released\n");
  host.Call(obj, "Lines", {Value::Integer(1)});
  EXPECT_EQ(host.TakeTraceLines(), std::vector<std::string>{"QVZ Debug: line 0"});
  host.Release(obj);
  const std::string text = err.Text();
  // The expected text is only 62 bytes. Stopping here keeps a failure from printing a megabyte of
  // trace lines in the comparison below.
  ASSERT_LT(text.size(), 1000u) << "trace lines reached standard error";
  EXPECT_EQ(text, "between calls\nafter the long call\nbefore the release\nreleased\n");
}
#endif

TEST(TextConversion, Table) {
  struct Case {
    std::string in;
    uint32_t from, to;
    std::string out;
  };
  // Inputs with zero bytes are given a length, since a plain literal would end at the first zero.
  // UTF-16 is low byte first here, so the bytes 00 DC form the unit DC00. Converting UTF-8 to
  // UTF-8 is no plain copy, as malformed bytes are replaced, and a character that ASCII cannot
  // hold becomes a question mark.
  const Case cases[] = {
      {std::string("A\0\xE9\0", 4), kEncodingUTF16, kEncodingUTF8, "A\xC3\xA9"},
      {std::string("\x00\xDC", 2), kEncodingUTF16, kEncodingUTF8, "\xEF\xBF\xBD"},      // lone low surrogate
      {std::string("A\0\0\0\x01", 5), kEncodingUTF32, kEncodingUTF8, "A\xEF\xBF\xBD"},  // trailing bytes
      {"\xC3\xA9", kEncodingUTF8, kEncodingUTF16, std::string("\xE9\0", 2)},
      {"\xE9", kEncodingUTF8, kEncodingUTF8, "\xEF\xBF\xBD"},
      {"\x8E", kEncodingMacRoman, kEncodingUTF8, "\xC3\xA9"},
      {"\xC3\xA9", kEncodingUTF8, kEncodingASCII, "?"},
  };
  for (const auto& c : cases) {
    auto r = ConvertText(c.in, c.from, c.to);
    // Ends the test before the empty result would be dereferenced.
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, c.out) << EncodingName(c.from) << " -> " << EncodingName(c.to);
  }
  // An encoding the converter does not know gives no value, which differs from a conversion to
  // empty text.
  EXPECT_FALSE(ConvertText("x", 0x12345, kEncodingUTF8).has_value());
}

}  // namespace
}  // namespace qvzhost
