// The exception bridge in this process: the translation of the plugin's own
// exceptions, the guard of the text bridge and RaiseHostException itself.
#include "bridge/exception_bridge.h"

#include <gtest/gtest.h>

#include <cstdint>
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
// ThrowAlways every build throws.
std::function<void()> ThrowOnce;
bool ThrowAlways = false;
// The next conversion throws after the host converted (and so built a string).
bool ConversionThrows = false;

HostString ThrowingBuild(const void* bytes, std::int32_t count, TextEncodingCode encoding) {
  if (ThrowAlways) throw std::overflow_error("always");
  if (ThrowOnce) {
    auto thrower = std::move(ThrowOnce);
    ThrowOnce = nullptr;
    thrower();
  }
  auto real =
      reinterpret_cast<host_entry_type::REALBuildStringWithEncoding>(Host::Resolve("REALBuildStringWithEncoding"));
  return real(bytes, count, encoding);
}

HostString ThrowingConvert(HostString text, TextEncodingCode encoding) {
  if (ConversionThrows) {
    ConversionThrows = false;
    throw std::range_error("conversion");
  }
  return reinterpret_cast<host_entry_type::REALConvertString>(Host::Resolve("REALConvertString"))(text, encoding);
}

void* ResolverWithThrowingBuild(const char* name) {
  if (std::string_view(name) == "REALBuildStringWithEncoding") return reinterpret_cast<void*>(&ThrowingBuild);
  if (std::string_view(name) == "REALConvertString") return reinterpret_cast<void*>(&ThrowingConvert);
  return Host::Resolve(name);
}

class ExceptionBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<Host>(HostOptions{.hostVersion = 2025.0});
    host_->Attach(&REALPluginMain);
    HostResolver = &ResolverWithThrowingBuild;
    ResetHostEntryCache();
    host_->ClearCallLog();
  }
  void TearDown() override {
    ThrowOnce = nullptr;
    ThrowAlways = false;
    ConversionThrows = false;
    DebugEnabled = false;
    platform::SetZeroedAllocatorForTesting({});
    EXPECT_TRUE(host_->Ledger().Balanced()) << host_->Ledger().Summary();
  }

  // Converts a text whose first build throws; returns what the user sees.
  std::optional<qvzhost::RaisedException> ConvertThrowing(std::function<void()> thrower) {
    ThrowOnce = std::move(thrower);
    HostString result = reinterpret_cast<HostString>(1);
    host_->RunInPlugin([&] { result = CString2RB("text", kTextEncodingUTF8); });
    EXPECT_EQ(result, nullptr) << "a caught exception gives nil";
    return host_->TakeException();
  }

  std::unique_ptr<Host> host_;
};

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

TEST_F(ExceptionBridge, AnExceptionOutsideTheFamilyIsARuntimeException) {
  DebugEnabled = true;
  auto exception = ConvertThrowing([] { throw 42; });
  ASSERT_TRUE(exception.has_value());
  EXPECT_EQ(exception->className, "RuntimeException");
  EXPECT_EQ(exception->message, "Sorry, but there was an unnamed C++ Exception.");
  EXPECT_EQ(host_->TakeTraceLines(), std::vector<std::string>{"QVZ Debug: Unnamed C++ Exception."});
}

// A host call that throws after a string was built still gets that string back.
TEST_F(ExceptionBridge, ReleasesTheBuiltStringWhenTheConversionThrows) {
  ConversionThrows = true;
  const char16_t text[] = u"ab";
  HostString result = reinterpret_cast<HostString>(1);
  host_->RunInPlugin([&] { result = REALBuildUnicodeString(text, 4, kREALTextEncodingUTF16); });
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
  ThrowAlways = true;
  auto exception = ConvertThrowing(nullptr);
  ASSERT_TRUE(exception.has_value());
  EXPECT_EQ(exception->className, "OutOfBoundsException");
  EXPECT_FALSE(exception->message.has_value());
  EXPECT_FALSE(host_->TakeException().has_value());
}

TEST_F(ExceptionBridge, TranslationFallsBackToRuntimeExceptionWithTheSameMessage) {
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
int Releases = 0;
Host* CurrentHost = nullptr;
void* Allocate(std::size_t size) { return std::calloc(1, size); }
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
  host_->ClearCallLog();
  CurrentHost = host_.get();
  Releases = 0;
  RaisedBeforeRelease = false;
  platform::SetZeroedAllocatorForTesting({&Allocate, &Release});

  std::vector<std::uint32_t> units(300, 'x');
  ThrowOnce = [] { throw std::overflow_error("late"); };
  HostString result = nullptr;
  host_->RunInPlugin([&] {
    result = REALBuildUnicodeString(units.data(), static_cast<std::int64_t>(units.size() * 4), kREALTextEncodingUTF32);
  });
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(Releases, 1);
  EXPECT_FALSE(RaisedBeforeRelease);
  auto exception = host_->TakeException();
  ASSERT_TRUE(exception.has_value());
  EXPECT_EQ(exception->message, "C++ reports overflow error: late");
  CurrentHost = nullptr;
}

TEST_F(ExceptionBridge, RaiseHostExceptionKeepsTheCallersMessageAndErrorNumber) {
  auto message = static_cast<HostString>(host_->MakeString("kept by the caller"));
  host_->RunInPlugin([&] { RaiseHostException("IllegalCastException", message, -7); });
  auto exception = host_->TakeException();
  ASSERT_TRUE(exception.has_value());
  EXPECT_EQ(exception->className, "IllegalCastException");
  EXPECT_EQ(exception->message, "kept by the caller");
  EXPECT_EQ(exception->errorNumber, -7);
  EXPECT_EQ(host_->StringBytes(message), "kept by the caller") << "the plugin did not release the caller's string";
  host_->ReleaseString(message);

  host_->RunInPlugin([&] { RaiseNamedException("NilObjectException", nullptr); });
  exception = host_->TakeException();
  ASSERT_TRUE(exception.has_value());
  EXPECT_FALSE(exception->message.has_value()) << "a null text raises with a nil message";

  host_->RunInPlugin([&] { RaiseOutOfBounds("past the end"); });
  exception = host_->TakeException();
  ASSERT_TRUE(exception.has_value());
  EXPECT_EQ(exception->className, "OutOfBoundsException");
  EXPECT_EQ(exception->message, "past the end");
}

}  // namespace
}  // namespace qvz
