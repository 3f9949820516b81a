// Every host fault at once, cell by cell: each entry point missing in turn (or none), each host
// exception class missing in turn (or none), string builds failing (never, from the first, from
// the second), the zero-filled allocation failing or not, at one host version of each band the
// plugin tells apart.
//
// In each cell the real library is loaded fresh and made to register, raise from the connection
// and download constructors, trace, and clear byref slots; then the text bridge, linked in, turns a
// long and a short UTF-32 text into host strings. The plugin must do what it can with what the
// host offers and drop the rest quietly: no crash, the exception raised when the host can create
// it (the fallback class when the named one is missing), its message nil when the message can't be
// built, registration going on without its optional entries, nil for a string that can't be built,
// and every reference released except those the host gave it no entry to release.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "bridge/host_version.h"
#include "bridge/platform.h"
#include "bridge/text_bridge.h"
#include "host/entry_list.h"
#include "host/host.h"
#include "plugin/plugin_main.h"
#include "tests/support/environment.h"

namespace {
std::atomic<bool> FailCalloc{false};
std::atomic<int> CallocCalls{0};
}  // namespace

#ifdef _WIN32
// The plugin allocates its zero-filled block with GlobalAlloc, out of reach of the program; the
// linked-in text bridge takes its allocator from the platform unit's seam instead. The loaded
// DLL never needs the block: its texts are UTF-8.
namespace {
void* CountingAllocate(std::size_t size) {
  if (FailCalloc.load(std::memory_order_relaxed)) {
    CallocCalls.fetch_add(1, std::memory_order_relaxed);
    return nullptr;
  }
  return GlobalAlloc(GPTR, size);
}
void CountingRelease(void* block) {
  if (block != nullptr) GlobalFree(block);
}
const bool AllocatorInstalled = [] {
  qvz::platform::SetZeroedAllocatorForTesting({&CountingAllocate, &CountingRelease});
  return true;
}();
}  // namespace
#else
// The zero-filled allocation of the library and of the linked-in text bridge binds to this
// definition; it fails while armed and forwards otherwise (to the sanitizer's allocator when one
// is linked in, to the C library's otherwise).
extern "C" void* __interceptor_calloc(std::size_t, std::size_t) __attribute__((weak));
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* calloc(std::size_t count, std::size_t size) {
  if (FailCalloc.load(std::memory_order_relaxed)) {
    CallocCalls.fetch_add(1, std::memory_order_relaxed);
    return nullptr;
  }
  if (__interceptor_calloc != nullptr) return __interceptor_calloc(count, size);
  return __libc_calloc(count, size);
}
#endif

namespace {

using qvzhost::Host;
using qvzhost::HostOptions;
using qvzhost::Value;

constexpr const char* kExceptionClasses[] = {"RuntimeException",     "OutOfMemoryException",
                                             "OutOfBoundsException", "IllegalCastException",
                                             "NilObjectException",   "UnsupportedOperationException"};

struct Cell {
  double version;
  std::optional<std::string> missingEntry;
  std::optional<std::string> missingClass;
  std::int64_t failBuildsFrom;
  bool failCalloc;

  std::string Name() const {
    std::ostringstream s;
    s << "host " << version << ", missing entry " << missingEntry.value_or("-") << ", missing class "
      << missingClass.value_or("-") << ", builds failing from " << failBuildsFrom << ", calloc "
      << (failCalloc ? "failing" : "working");
    return s.str();
  }
  bool Has(const char* entry) const { return missingEntry != entry; }
  // The version the plugin sees: 0 without REALGetRBVersion.
  double Seen() const { return Has("REALGetRBVersion") ? version : 0.0; }
};

// Counts the string builds the plugin makes, so a cell knows which one fails.
struct Builds {
  const Cell& cell;
  std::int64_t made = 0;
  // A build is attempted through `entry`; true when it gives a string.
  bool Next(const char* entry) {
    if (!cell.Has(entry)) return false;
    ++made;
    return cell.failBuildsFrom == 0 || made < cell.failBuildsFrom;
  }
  const char* MessageEntry() const { return cell.Seen() >= 2012.0 ? "REALBuildStringWithEncoding" : "REALBuildString"; }
};

// What the exception bridge can make of a raise of `named` with a message.
struct Raise {
  std::optional<std::string> className;  // nothing: the raise is dropped
  bool messageBuilt = false;
};

Raise Expect(const Cell& cell, Builds& builds, const char* named) {
  Raise r;
  r.messageBuilt = builds.Next(builds.MessageEntry());
  if (!cell.Has("PluginNewInstance") || !cell.Has("RuntimeRaiseException")) return r;
  if (cell.missingClass != named) {
    r.className = named;
  } else if (cell.missingClass != std::string("RuntimeException")) {
    r.className = "RuntimeException";
  }
  return r;
}

// A constructor that refuses: New gives nil and the host delivers the exception, or, when the
// host could not raise, New gives the instance.
void ExpectRefusal(Host& host, const Cell& cell, const Raise& expected, const Value& made, const char* message) {
  std::optional<qvzhost::RaisedException> raised = host.TakeException();
  if (!expected.className) {
    EXPECT_FALSE(raised) << "raised " << raised->ToString();
    EXPECT_FALSE(made.IsNil()) << "the constructor refused without an exception";
    host.Release(made);
    return;
  }
  EXPECT_TRUE(made.IsNil());
  host.Release(made);
  ASSERT_TRUE(raised) << "no exception";
  EXPECT_EQ(raised->className, *expected.className);
  EXPECT_EQ(raised->errorNumber, 0);
  const bool messageSet = expected.messageBuilt && cell.Has("REALSetPropValueString");
  if (messageSet) {
    EXPECT_EQ(raised->message, std::optional<std::string>(message));
  } else {
    EXPECT_FALSE(raised->message) << "message \"" << *raised->message << "\"";
  }
}

// Everything alive is what the host offered no entry to release (or a message held by such an
// exception); no release was wrong.
void ExpectReleased(const Host& host, const Cell& cell) {
  EXPECT_TRUE(host.Ledger().Errors().empty()) << host.Ledger().Summary();
  for (const auto& alive : host.Ledger().AliveRefs()) {
    const bool excused = alive.kind == qvzhost::Ledger::Kind::String
                             ? !cell.Has("REALUnlockString") || !cell.Has("REALUnlockObject")
                             : !cell.Has("REALUnlockObject");
    EXPECT_TRUE(excused) << "left alive: " << alive.description << "\n" << host.Ledger().Summary();
  }
}

HostOptions OptionsFor(const Cell& cell) {
  HostOptions options;
  options.hostVersion = cell.version;
  if (cell.missingEntry) options.missingEntries.insert(*cell.missingEntry);
  if (cell.missingClass) options.missingClasses.insert(*cell.missingClass);
  options.failStringBuildsFrom = cell.failBuildsFrom;
  return options;
}

// The library as the host loads it: start-up, the refusing constructors, the trace, byref slots.
void RunLibrary(const Cell& cell) {
  qvztest::UnsetEnvironment("QVZDEBUG");
  Host host(OptionsFor(cell));
  host.Load(QVZ_PLUGIN_PATH);
  for (const auto& refusal : host.Refusals()) ADD_FAILURE() << "refused: " << refusal.ToString();
  EXPECT_TRUE(host.TakeTraceLines().empty());
  if (cell.Has("RegisterPluginVersion")) {
    EXPECT_EQ(host.ReportedRecordVersion(), static_cast<std::int32_t>(qvz::ClassRecordVersionFor(cell.Seen())));
  } else {
    EXPECT_FALSE(host.ReportedRecordVersion());
  }
  if (!cell.Has("PluginRegisterClass")) {
    EXPECT_TRUE(host.Classes().empty());
    ExpectReleased(host, cell);
    EXPECT_TRUE(host.Unload());
    return;
  }
  ASSERT_EQ(host.Classes().size(), 11u);
  EXPECT_EQ(host.Class("NSURLCacheQVZ").methods.size(), cell.Seen() >= 2019.02 ? 7u : 6u);

  FailCalloc.store(cell.failCalloc);
  Builds builds{cell};
  Value request = host.New("NSURLRequestQVZ", {Value::String("https://example.com/")});
  EXPECT_FALSE(request.IsNil());
  EXPECT_FALSE(host.TakeException());

  Raise expected = Expect(cell, builds, "NilObjectException");
  ExpectRefusal(host, cell, expected, host.New("NSURLConnectionQVZ", {request}), "NSURLRequestQVZ is nil");

  expected = Expect(cell, builds, "NilObjectException");
  ExpectRefusal(host, cell, expected, host.New("NSURLDownloadQVZ", {Value::Nil(), Value::String("path")}),
                "resumeData is nil");

  // The trace, switched on at run time.
  host.SharedSet("NSURLCredentialQVZ", "Debugging", Value::Boolean(true));
  expected = Expect(cell, builds, "NilObjectException");
  ExpectRefusal(host, cell, expected, host.New("NSURLConnectionQVZ", {request, Value::Boolean(true)}),
                "NSURLRequestQVZ is nil");
  const std::vector<std::string> lines = host.TakeTraceLines();
  const std::set<std::string> seen(lines.begin(), lines.end());
  EXPECT_EQ(seen.count("QVZ Debug: initWithRequest3"), 1u);
  EXPECT_EQ(seen.count("QVZ Debug: r is nil"), 1u);
  host.SharedSet("NSURLCredentialQVZ", "Debugging", Value::Boolean(false));

  // byref slots: the plugin releases what it finds there and leaves nil.
  Value response = host.New(
      "NSURLResponseQVZ", {Value::String("u"), Value::String("text/plain"), Value::Integer(1), Value::String("utf-8")});
  Value error = Value::Object(host.MakeObject("RuntimeException"));
  host.SharedCall("NSURLConnectionQVZ", "sendSynchronousRequest", {request, response, error});
  for (void* slot : host.LastByRefSlots()) EXPECT_EQ(slot, nullptr);
  host.Release(error);
  host.Release(response);
  host.Release(request);
  FailCalloc.store(false);

  EXPECT_FALSE(host.TakeException());
  ExpectReleased(host, cell);
  EXPECT_TRUE(host.Unload()) << "the library stayed loaded";
}

std::string UTF32(char32_t c, int units) {
  std::string bytes;
  for (int i = 0; i < units; ++i) {
    for (int b = 0; b < 4; ++b) bytes += static_cast<char>((c >> (8 * b)) & 0xFF);
  }
  return bytes;
}

std::string UTF8(const std::string& one, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += one;
  return out;
}

// The text bridge linked into this test: long UTF-32 text takes the zero-filled block on hosts
// before 2013.0, short text never does.
void RunTextBridge(const Cell& cell) {
  // A fresh load starts from 0.0; the linked-in statics keep the last cell's version otherwise.
  qvz::HostVersion = 0.0;
  Host host(OptionsFor(cell));
  host.Attach(&REALPluginMain);
  Builds builds{cell};
  for (const int units : {300, 10}) {
    SCOPED_TRACE(std::to_string(units) + " UTF-32 units");
    const std::string input = UTF32(U'\U0001F600', units);
    const bool viaHost = cell.Seen() >= 2013.0;
    const bool heap = !viaHost && units >= qvz::kUTF32HeapThreshold;
    bool deliverable = true;
    bool contentKnown = true;
    if (heap && cell.failCalloc) {
      deliverable = false;
    } else {
      const bool encodedBuild = viaHost || cell.Seen() >= 2012.0;
      deliverable = builds.Next(encodedBuild ? "REALBuildStringWithEncoding" : "REALBuildString") &&
                    cell.Has("REALConvertString");
      contentKnown = encodedBuild || cell.Has("REALSetStringEncoding");
    }
    CallocCalls.store(0);
    FailCalloc.store(cell.failCalloc);
    void* result = nullptr;
    host.RunInPlugin([&] {
      result =
          qvz::REALBuildUnicodeString(input.data(), static_cast<std::int64_t>(input.size()), qvzhost::kEncodingUTF32);
    });
    FailCalloc.store(false);
    if (cell.failCalloc) {
      if (heap) {
        EXPECT_GE(CallocCalls.load(), 1) << "the zero-filled block was not asked for";
      } else {
        EXPECT_EQ(CallocCalls.load(), 0) << "a zero-filled block for a short text";
      }
    }
    if (!deliverable) {
      EXPECT_EQ(result, nullptr);
    } else {
      ASSERT_NE(result, nullptr);
      EXPECT_EQ(host.StringEncoding(result), qvzhost::kEncodingUTF8);
      if (contentKnown) {
        EXPECT_EQ(host.StringBytes(result), UTF8("\xF0\x9F\x98\x80", units));
      }
    }
    if (result != nullptr) host.ReleaseString(result);
  }
  EXPECT_FALSE(host.TakeException());
  ExpectReleased(host, cell);
  host.Unload();
}

// One version in each band: before 2012.0, 2012.0 to 2013.0, 2019.02 to 2020.02, 2020.02 on.
class HostFaults : public ::testing::TestWithParam<double> {};

TEST_P(HostFaults, EveryCellDegradesQuietlyAndReleasesWhatItCan) {
  std::vector<std::optional<std::string>> entries{std::nullopt};
  for (const char* e : qvzhost::kEntryNames) entries.emplace_back(e);
  std::vector<std::optional<std::string>> classes{std::nullopt};
  for (const char* c : kExceptionClasses) classes.emplace_back(c);

  int cells = 0;
  for (const auto& entry : entries) {
    for (const auto& cls : classes) {
      for (const std::int64_t failFrom : {0, 1, 2}) {
        for (const bool failCalloc : {false, true}) {
          const Cell cell{GetParam(), entry, cls, failFrom, failCalloc};
          SCOPED_TRACE(cell.Name());
          RunLibrary(cell);
          RunTextBridge(cell);
          ++cells;
          if (HasFailure()) return;  // the first failing cell tells enough
        }
      }
    }
  }
  std::printf("host %.2f: %d fault cells\n", GetParam(), cells);
  EXPECT_EQ(cells, 14 * 7 * 3 * 2);
}

std::string BandName(const ::testing::TestParamInfo<double>& info) {
  static const char* const kNames[] = {"Before2012", "From2012To2013", "From2019_02To2020_02", "From2020_02"};
  return kNames[info.index];
}

INSTANTIATE_TEST_SUITE_P(Bands, HostFaults, ::testing::Values(2011.0, 2012.5, 2019.5, 2020.02), BandName);

}  // namespace
