// The exception bridge in this process: the translation of the plugin's own
// exceptions, the guard of the text bridge and RaiseHostException itself.
#include "bridge/exception_bridge.h"

#include <gtest/gtest.h>

#include <any>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "bridge/debug_trace.h"
#include "bridge/host_api.h"
#include "bridge/host_version.h"
#include "bridge/platform.h"
#include "bridge/text_bridge.h"
#include "host/host.h"
#include "plugin/plugin_main.h"

namespace qvz {
namespace {

using qvzhost::Host;
using qvzhost::HostOptions;

// The next string build throws this instead of reaching the host; with
// ThrowAlways every build throws, with ThrowAlwaysUnnamed something that is
// not a std::exception.
std::function<void()> ThrowOnce;
bool ThrowAlways = false;
bool ThrowAlwaysUnnamed = false;
// The next conversion throws after the host converted (and so built a string).
bool ConversionThrows = false;
// The property setters report failure after the host has set the property.
bool SettersFail = false;

// Counts the blocks the handler asks for; fails them on request.
int Allocations = 0;
// Must be false again before a test that expects whole messages, hence the reset in TearDown.
bool FailAllocations = false;
// Counts refused requests too, so a case without memory can still show that exactly one block was
// asked for. The block comes from calloc because the allocator it replaces promises zeroed memory.
void* CountingAllocate(std::size_t size) {
  ++Allocations;
  return FailAllocations ? nullptr : std::calloc(1, size);
}
void CountingRelease(void* block) { std::free(block); }

// The encoding of the last string build that reached the host.
std::uint32_t LastBuildEncoding = 0;

// The two permanent switches are tested before the single shot, so while one of them is on no
// build reaches the host, not even that of the translated message.
HostString ThrowingBuild(const void* bytes, std::int32_t count, TextEncodingCode encoding) {
  if (ThrowAlways) throw std::overflow_error("always");
  if (ThrowAlwaysUnnamed) throw 7;
  if (ThrowOnce) {
    // Emptied before the throw: the handler that translates this exception builds its message
    // through this same function, and that second build has to get through. The explicit null is
    // needed because a moved-from std::function may still hold something.
    auto thrower = std::move(ThrowOnce);
    ThrowOnce = nullptr;
    thrower();
  }
  auto real =
      reinterpret_cast<host_entry_type::REALBuildStringWithEncoding>(Host::Resolve("REALBuildStringWithEncoding"));
  LastBuildEncoding = encoding;
  return real(bytes, count, encoding);
}

// The switch is reset before the throw for the same reason as in ThrowingBuild: a conversion made
// while the failure is handled must work again.
HostString ThrowingConvert(HostString text, TextEncodingCode encoding) {
  if (ConversionThrows) {
    ConversionThrows = false;
    throw std::range_error("conversion");
  }
  return reinterpret_cast<host_entry_type::REALConvertString>(Host::Resolve("REALConvertString"))(text, encoding);
}

// The host really sets the property; only the answer is turned to false. A test can thus tell code
// that looks at the result from code that ignores it.
bool SetStringReportingFailure(void* object, const char* property, void* value) {
  const bool set = reinterpret_cast<bool (*)(void*, const char*, void*)>(Host::Resolve("REALSetPropValueString"))(
      object, property, value);
  return set && !SettersFail;
}

bool SetIntegerReportingFailure(void* object, const char* property, std::int64_t value) {
  const bool set = reinterpret_cast<bool (*)(void*, const char*, std::int64_t)>(
      Host::Resolve("REALSetPropValueInteger"))(object, property, value);
  return set && !SettersFail;
}

// Stands between the plugin and the host: four entries lead to the wrappers above, which call the
// host themselves, and all other names go straight to it.
void* ResolverWithThrowingBuild(const char* name) {
  if (std::string_view(name) == "REALSetPropValueString") return reinterpret_cast<void*>(&SetStringReportingFailure);
  if (std::string_view(name) == "REALSetPropValueInteger") {
    return reinterpret_cast<void*>(&SetIntegerReportingFailure);
  }
  if (std::string_view(name) == "REALBuildStringWithEncoding") return reinterpret_cast<void*>(&ThrowingBuild);
  if (std::string_view(name) == "REALConvertString") return reinterpret_cast<void*>(&ThrowingConvert);
  return Host::Resolve(name);
}

// Runs each test against a real host whose string entries can be made to fail. The switches are
// globals because the wrappers are plain functions, so the fixture is what keeps one test's
// settings out of the next.
class ExceptionBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<Host>(HostOptions{.hostVersion = 2025.0});
    host_->Attach(&REALPluginMain);
    // Replaced after Attach, so the plugin starts with the host's own entries. The cache reset
    // that follows is needed, since entries already looked up would otherwise bypass the wrappers.
    HostResolver = &ResolverWithThrowingBuild;
    ResetHostEntryCache();
    // Drops the calls made while attaching, so a test can compare the log from its first entry.
    host_->ClearCallLog();
  }
  // Resets every switch here and not at the end of the tests, because a failed ASSERT leaves a
  // test early.
  void TearDown() override {
    ThrowOnce = nullptr;
    ThrowAlways = false;
    ThrowAlwaysUnnamed = false;
    ConversionThrows = false;
    SettersFail = false;
    FailAllocations = false;
    DebugEnabled = false;
    platform::SetZeroedAllocatorForTesting({});
    // Runs after each test, so every string and object made on the way, also on the failing paths,
    // must have been released by then.
    EXPECT_TRUE(host_->Ledger().Balanced()) << host_->Ledger().Summary();
  }

  // Converts a text whose first build throws; returns what the user sees.
  std::optional<qvzhost::RaisedException> ConvertThrowing(std::function<void()> thrower) {
    // An empty function is allowed: nothing is thrown once, and ThrowAlways or ThrowAlwaysUnnamed
    // decides alone.
    ThrowOnce = std::move(thrower);
    // A value that is not nil, so the check below proves that the call returned nil and did not
    // leave the variable untouched.
    HostString result = reinterpret_cast<HostString>(1);
    host_->RunInPlugin([&] { result = CString2RB("text", qvzhost::kEncodingUTF8); });
    EXPECT_EQ(result, nullptr) << "a caught exception gives nil";
    // Takes the exception out of the host; a second TakeException in the test then shows whether
    // another one was raised.
    return host_->TakeException();
  }

  std::unique_ptr<Host> host_;
};

// Exceptions a host's own code may throw through the plugin.
struct DeepOverflow : std::overflow_error {
  using std::overflow_error::overflow_error;
};
// what() may return a null pointer in a foreign class; the translation has to treat it like an
// empty description.
struct NullDescription : std::exception {
  const char* what() const noexcept override { return nullptr; }
};

// Each row names what is thrown and the host class and message it must become. Where the standard
// library supplies the description, the expected text is taken from what() as well, because its
// wording differs between libraries.
TEST_F(ExceptionBridge, TranslatesTheStandardFamilyByKind) {
  const struct {
    const char* what;
    std::function<void()> thrower;
    const char* hostClass;
    std::string message;
  } cases[] = {
      {"bad_alloc", [] { throw std::bad_alloc(); }, "OutOfMemoryException",
       std::string("Failed to allocate memory: ") + std::bad_alloc().what()},
      {"bad_array_new_length takes the allocation row", [] { throw std::bad_array_new_length(); },
       "OutOfMemoryException", std::string("Failed to allocate memory: ") + std::bad_array_new_length().what()},
      {"out_of_range", [] { throw std::out_of_range("index 7"); }, "OutOfBoundsException",
       "C++ reports range error: index 7"},
      {"range_error, empty description", [] { throw std::range_error(""); }, "OutOfBoundsException",
       "C++ reports range error."},
      {"overflow_error", [] { throw std::overflow_error("big"); }, "OutOfBoundsException",
       "C++ reports overflow error: big"},
      {"underflow_error", [] { throw std::underflow_error("small"); }, "OutOfBoundsException",
       "C++ reports underflow error: small"},
      {"bad_cast", [] { throw std::bad_cast(); }, "IllegalCastException",
       std::string("C++ Illegal Cast Exception: ") + std::bad_cast().what()},
      {"runtime_error", [] { throw std::runtime_error("oops"); }, "RuntimeException", "C++ Exception: oops"},
      {"logic_error, empty description", [] { throw std::logic_error(""); }, "RuntimeException", "C++ Exception."},
      // Derived types take the row of their nearest listed base.
      {"a type of the host's own below overflow_error", [] { throw DeepOverflow("deep"); }, "OutOfBoundsException",
       "C++ reports overflow error: deep"},
      {"bad_any_cast takes the cast row", [] { throw std::bad_any_cast(); }, "IllegalCastException",
       std::string("C++ Illegal Cast Exception: ") + std::bad_any_cast().what()},
      {"length_error is no range error", [] { throw std::length_error("long"); }, "RuntimeException",
       "C++ Exception: long"},
      {"a description of null", [] { throw NullDescription(); }, "RuntimeException", "C++ Exception."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto exception = ConvertThrowing(c.thrower);
    ASSERT_TRUE(exception.has_value());
    EXPECT_EQ(exception->className, c.hostClass);
    EXPECT_EQ(exception->message, c.message);
    EXPECT_EQ(exception->errorNumber, 0);
    EXPECT_FALSE(host_->TakeException().has_value()) << "one exception per failure";
  }
}

// Runs the same failure twice, first with the trace off and then on, to show that the trace line
// depends on the switch while the exception does not.
TEST_F(ExceptionBridge, AnExceptionOutsideTheFamilyIsARuntimeException) {
  auto quiet = ConvertThrowing([] { throw 42; });
  ASSERT_TRUE(quiet.has_value());
  EXPECT_EQ(quiet->className, "RuntimeException");
  EXPECT_TRUE(host_->TakeTraceLines().empty()) << "no trace line while tracing is off";
  // Leaves the calls of the second run alone in the log, which is compared as a whole below.
  host_->ClearCallLog();

  DebugEnabled = true;
  auto exception = ConvertThrowing([] { throw 42; });
  ASSERT_TRUE(exception.has_value());
  EXPECT_EQ(exception->className, "RuntimeException");
  EXPECT_EQ(exception->message, "Sorry, but there was an unnamed C++ Exception.");
  EXPECT_EQ(host_->TakeTraceLines(), std::vector<std::string>{"QVZ Debug: Unnamed C++ Exception."});
  // The message first, then a RuntimeException asked for directly, raised and both released.
  const std::vector<std::string> calls = {
      "REALBuildStringWithEncoding", "PluginNewInstance", "REALSetPropValueString", "REALSetPropValueInteger",
      "RuntimeRaiseException",       "REALUnlockObject",  "REALUnlockString"};
  // Only one build is listed although two were tried: the first one threw in the wrapper and never
  // reached the host.
  EXPECT_EQ(host_->CallNames(), calls);
  ASSERT_GE(host_->CallLog().size(), 2u);
  // Entry 1 is PluginNewInstance. Its argument shows that RuntimeException was the first class
  // asked for, not a fallback after another class.
  EXPECT_EQ(host_->CallLog()[1].detail.rfind("(\"RuntimeException\")", 0), 0u) << host_->CallLog()[1].detail;
  EXPECT_EQ(LastBuildEncoding, qvzhost::kEncodingUTF8);
}

// The whole message arrives, on the stack up to 4095 bytes and in a block of
// its own above; only when no block can be had is it cut, never inside a
// character.
TEST_F(ExceptionBridge, TranslatedMessagesArriveWholeUnlessNoMemoryIsLeft) {
  // Makes the handler's requests for memory visible, so each case can also check whether a block
  // was needed at all.
  platform::SetZeroedAllocatorForTesting({&CountingAllocate, &CountingRelease});
  // With these 25 bytes the stack buffer has room for 4095 - 25 = 4070 bytes of description, the
  // number behind the cases without memory.
  const std::string base = "C++ reports range error: ";  // 25 bytes
  const std::string x(6000, 'x');
  const std::string e = "\xC3\xA9", euro = "\xE2\x82\xAC", smile = "\xF0\x9F\x98\x80";
  // Such a text has no character start anywhere, so a search back for one would go on to the
  // beginning if it had no limit.
  const std::string cont(6000, '\x80');  // continuation bytes only
  // Without memory the cut starts at byte 4070 and moves back while the byte there continues a
  // character, three steps at most. The euro sign at 4068 fills 4068 to 4070, so the cut ends at
  // 4068; the four-byte character at 4066 ends at 4069 and stays whole. In a text of continuation
  // bytes only, the limit stops it at 4070 - 3 = 4067.
  const struct {
    const char* what;
    std::string description;
    bool allocationFails;
    int allocations;
    std::size_t kept;  // bytes of the description that arrive
  } cases[] = {
      {"message of 4094 bytes", x.substr(0, 4094 - 25), false, 0, 4094 - 25},
      {"message of 4095 bytes", x.substr(0, 4095 - 25), false, 0, 4095 - 25},
      {"message of 4096 bytes", x.substr(0, 4096 - 25), false, 1, 4096 - 25},
      {"description of 4094 bytes", x.substr(0, 4094), false, 1, 4094},
      {"description of 4095 bytes", x.substr(0, 4095), false, 1, 4095},
      {"description of 4096 bytes", x.substr(0, 4096), false, 1, 4096},
      {"description of 5000 bytes", x.substr(0, 5000), false, 1, 5000},
      {"a character across the buffer's end", x.substr(0, 4069) + euro + "tail", false, 1, 4076},
      {"message of 4095 bytes, no memory", x.substr(0, 4095 - 25), true, 0, 4095 - 25},
      {"5000 bytes, no memory", x.substr(0, 5000), true, 1, 4095 - 25},
      {"2-byte character cut off", x.substr(0, 4069) + e + "tail", true, 1, 4069},
      {"3-byte character cut off", x.substr(0, 4068) + euro, true, 1, 4068},
      {"4-byte character cut off", x.substr(0, 4067) + smile, true, 1, 4067},
      {"4-byte character fits", x.substr(0, 4066) + smile + "tail", true, 1, 4070},
      // Not UTF-8: the cut backs off three bytes at most, whatever they are.
      {"only continuation bytes, no memory", cont.substr(0, 5000), true, 1, 4067},
      {"one continuation byte past the room, no memory", cont.substr(0, 4071), true, 1, 4067},
      {"six continuation bytes across the cut", x.substr(0, 4067) + cont.substr(0, 6) + "tail", true, 1, 4067},
      {"two continuation bytes at the cut", x.substr(0, 4069) + cont.substr(0, 2) + "tail", true, 1, 4068},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The counter and the switches are globals, so every row starts them afresh; the encoding is
    // cleared so that a value left by the previous row can't satisfy the check.
    Allocations = 0;
    FailAllocations = c.allocationFails;
    LastBuildEncoding = 0;
    // Copied into the lambda below, which is stored in ThrowOnce and runs later, inside the plugin
    // call.
    const std::string description = c.description;
    auto exception = ConvertThrowing([description] { throw std::out_of_range(description); });
    ASSERT_TRUE(exception.has_value());
    EXPECT_EQ(exception->className, "OutOfBoundsException");
    ASSERT_TRUE(exception->message.has_value());
    EXPECT_EQ(exception->message->size(), base.size() + c.kept);
    // Compared inside EXPECT_TRUE, so a failure does not print two texts of several thousand
    // bytes.
    EXPECT_TRUE(*exception->message == base + description.substr(0, c.kept)) << "the message differs";
    EXPECT_EQ(LastBuildEncoding, qvzhost::kEncodingUTF8);
    EXPECT_EQ(Allocations, c.allocations);
    // Checked per row, as TearDown alone could not tell which row left something alive.
    EXPECT_TRUE(host_->Ledger().Balanced()) << host_->Ledger().Summary();
  }
}

// A host call that throws after a string was built still gets that string back.
TEST_F(ExceptionBridge, ReleasesTheBuiltStringWhenTheConversionThrows) {
  // The build itself succeeds here and the following conversion throws, so a host string exists at
  // the moment of the failure and somebody has to release it.
  ConversionThrows = true;
  const char16_t text[] = u"ab";
  HostString result = reinterpret_cast<HostString>(1);
  // The length is in bytes: two UTF-16 units make 4.
  host_->RunInPlugin([&] { result = REALBuildUnicodeString(text, 4, qvzhost::kEncodingUTF16); });
  EXPECT_EQ(result, nullptr);
  auto exception = host_->TakeException();
  ASSERT_TRUE(exception.has_value());
  EXPECT_EQ(exception->className, "OutOfBoundsException");
  EXPECT_EQ(exception->message, "C++ reports range error: conversion");
  // TearDown checks that no string is left alive.
}

// A host whose every build throws: the message of the translated exception
// cannot be built either, so it is raised once with a nil message.
TEST_F(ExceptionBridge, ABuildThatAlwaysThrowsEndsInOneExceptionWithoutMessage) {
  // Points at the switch itself, so one loop can turn either of them on around the call and off
  // again before the checks.
  const struct {
    const char* what;
    bool* always;
    const char* hostClass;
  } cases[] = {
      {"a std::exception", &ThrowAlways, "OutOfBoundsException"},
      {"something else", &ThrowAlwaysUnnamed, "RuntimeException"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    *c.always = true;
    // No single-shot thrower is needed, as the switch makes every build fail. The first failure
    // starts the translation, the second leaves it without a message.
    auto exception = ConvertThrowing(nullptr);
    *c.always = false;
    ASSERT_TRUE(exception.has_value());
    EXPECT_EQ(exception->className, c.hostClass);
    EXPECT_FALSE(exception->message.has_value());
    // A failure while the message is built must not be translated in turn, or a host in this state
    // would get exception after exception.
    EXPECT_FALSE(host_->TakeException().has_value());
  }
}

// A literal message goes the short way to the host, behind the same guard:
// when its build throws, the translation is raised first, then the named
// exception without a message; when every build throws, neither has one.
TEST_F(ExceptionBridge, ALiteralWhoseBuildThrowsRaisesTheTranslationThenTheNamedException) {
  // A null firstBuild selects ThrowAlways. The translated message is optional because in that row
  // its own build fails as well.
  const struct {
    const char* what;
    std::function<void()> firstBuild;  // or every build throws std::overflow_error
    const char* translationClass;
    std::optional<std::string> translationMessage;
  } cases[] = {
      {"the first build throws", [] { throw std::out_of_range("D"); }, "OutOfBoundsException",
       "C++ reports range error: D"},
      {"every build throws", nullptr, "OutOfBoundsException", std::nullopt},
      {"the first build throws something else", [] { throw 42; }, "RuntimeException",
       "Sorry, but there was an unnamed C++ Exception."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ThrowAlways = c.firstBuild == nullptr;
    ThrowOnce = c.firstBuild;
    // One call leaves two exceptions in the host, and TakeException hands them out in the order
    // they were raised: the translation, then the named one.
    host_->RunInPlugin([] { RaiseNamedLiteral("NilObjectException", "NSURLRequestQVZ is nil"); });
    auto translation = host_->TakeException();
    ASSERT_TRUE(translation.has_value());
    EXPECT_EQ(translation->className, c.translationClass);
    EXPECT_EQ(translation->message, c.translationMessage);
    auto named = host_->TakeException();
    ASSERT_TRUE(named.has_value());
    EXPECT_EQ(named->className, "NilObjectException");
    EXPECT_FALSE(named->message.has_value());
    EXPECT_FALSE(host_->TakeException().has_value());
  }
  // The last row may differ from the one that used the switch, so it is turned off here
  // explicitly; the same call without a failing build then shows the literal arriving whole and
  // alone.
  ThrowAlways = false;
  host_->RunInPlugin([] { RaiseNamedLiteral("NilObjectException", "NSURLRequestQVZ is nil"); });
  auto named = host_->TakeException();
  ASSERT_TRUE(named.has_value());
  EXPECT_EQ(named->message, "NSURLRequestQVZ is nil");
  EXPECT_FALSE(host_->TakeException().has_value());
}

// The host here lacks OutOfBoundsException, so the class falls back to RuntimeException while the
// text still says what kind of error it was.
TEST_F(ExceptionBridge, TranslationFallsBackToRuntimeExceptionWithTheSameMessage) {
  // The fixture's host goes away before the new one is made, and the steps of SetUp are repeated
  // in the same order, as resolver and cache have to match the new host.
  host_.reset();
  host_ = std::make_unique<Host>(HostOptions{.hostVersion = 2025.0, .missingClasses = {"OutOfBoundsException"}});
  host_->Attach(&REALPluginMain);
  HostResolver = &ResolverWithThrowingBuild;
  ResetHostEntryCache();
  auto exception = ConvertThrowing([] { throw std::out_of_range("D"); });
  ASSERT_TRUE(exception.has_value());
  EXPECT_EQ(exception->className, "RuntimeException");
  EXPECT_EQ(exception->message, "C++ reports range error: D");
}

// The scratch block is given back while the exception unwinds, before the
// handler raises anything in the host.
bool RaisedBeforeRelease = false;
// The allocator hooks are plain functions and can't capture anything, so they report through
// globals.
int Releases = 0;
Host* CurrentHost = nullptr;
void* Allocate(std::size_t size) { return std::calloc(1, size); }
// Looks at the host's call log at the moment the block is given back. If PluginNewInstance is
// already there, an exception object was made before the release, and the flag stays set from then
// on.
void Release(void* block) {
  ++Releases;
  for (const auto& name : CurrentHost->CallNames()) RaisedBeforeRelease |= name == "PluginNewInstance";
  std::free(block);
}

TEST_F(ExceptionBridge, ReleasesTheScratchBlockBeforeTheHandlerRuns) {
  host_.reset();
  host_ = std::make_unique<Host>(HostOptions{.hostVersion = 2012.5});
  host_->Attach(&REALPluginMain);
  HostResolver = &ResolverWithThrowingBuild;
  ResetHostEntryCache();
  // The log must be empty before the call under test, since Release judges the order by what it
  // finds there.
  host_->ClearCallLog();
  // Release dereferences this pointer, so it is set before the hooks are installed.
  CurrentHost = host_.get();
  Releases = 0;
  RaisedBeforeRelease = false;
  platform::SetZeroedAllocatorForTesting({&Allocate, &Release});

  // 300 units of four bytes, 1200 bytes in all, go through a scratch block that is still held when
  // the string is built.
  std::vector<std::uint32_t> units(300, 'x');
  // Thrown by the string build, after the block was taken; without clean-up during unwinding the
  // block would be lost.
  ThrowOnce = [] { throw std::overflow_error("late"); };
  HostString result = nullptr;
  host_->RunInPlugin([&] {
    result = REALBuildUnicodeString(units.data(), static_cast<std::int64_t>(units.size() * 4), qvzhost::kEncodingUTF32);
  });
  EXPECT_EQ(result, nullptr);
  // Exactly one release: zero would mean a leaked block or none used, two a double free.
  EXPECT_EQ(Releases, 1);
  EXPECT_FALSE(RaisedBeforeRelease);
  auto exception = host_->TakeException();
  ASSERT_TRUE(exception.has_value());
  EXPECT_EQ(exception->message, "C++ reports overflow error: late");
  CurrentHost = nullptr;
}

TEST_F(ExceptionBridge, RaiseHostExceptionKeepsTheCallersMessageAndErrorNumber) {
  // This reference belongs to the test. RaiseHostException must only borrow it, so the text is
  // read back after the call and then released here; a release by the plugin as well would upset
  // the ledger.
  auto message = static_cast<HostString>(host_->MakeString("kept by the caller"));
  host_->RunInPlugin([&] { RaiseHostException("IllegalCastException", message, -7); });
  auto exception = host_->TakeException();
  ASSERT_TRUE(exception.has_value());
  EXPECT_EQ(exception->className, "IllegalCastException");
  EXPECT_EQ(exception->message, "kept by the caller");
  EXPECT_EQ(exception->errorNumber, -7);
  EXPECT_EQ(host_->StringBytes(message), "kept by the caller") << "the plugin did not release the caller's string";
  host_->ReleaseString(message);

  // Covers both forms of RaiseNamedException, with a byte count and without. A null text must give
  // a nil message in each, not an empty string.
  for (bool counted : {false, true}) {
    host_->RunInPlugin([&] {
      if (counted) {
        RaiseNamedException("NilObjectException", nullptr, 0);
      } else {
        RaiseNamedException("NilObjectException", nullptr);
      }
    });
    exception = host_->TakeException();
    ASSERT_TRUE(exception.has_value());
    EXPECT_FALSE(exception->message.has_value()) << "a null text raises with a nil message";
  }

  host_->RunInPlugin([&] { RaiseOutOfBounds("past the end"); });
  exception = host_->TakeException();
  ASSERT_TRUE(exception.has_value());
  EXPECT_EQ(exception->className, "OutOfBoundsException");
  EXPECT_EQ(exception->message, "past the end");

  // A setter's Boolean result changes nothing: the exception is raised all the same.
  SettersFail = true;
  // The host has stored the message although the setter answers false, so the exception must
  // arrive with class and text complete.
  host_->RunInPlugin([&] { RaiseOutOfBounds("set, though reported as not"); });
  exception = host_->TakeException();
  ASSERT_TRUE(exception.has_value());
  EXPECT_EQ(exception->className, "OutOfBoundsException");
  EXPECT_EQ(exception->message, "set, though reported as not");
}

}  // namespace
}  // namespace qvz
