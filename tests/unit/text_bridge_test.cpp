// The text bridge served by the simulated host in this process: every
// encoding path by host version, its trace lines, the scratch memory and the
// exception guard.
#include "bridge/text_bridge.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "bridge/debug_trace.h"
#include "bridge/exception_bridge.h"
#include "bridge/host_api.h"
#include "bridge/host_version.h"
#include "bridge/platform.h"
#include "host/host.h"
#include "plugin/plugin_main.h"

namespace qvz {
namespace {

using qvzhost::Host;
using qvzhost::HostOptions;

// The host's number for a text of no stated encoding; the simulator converts
// nothing in it, so it has no name of its own there.
constexpr std::uint32_t kHostUnspecified = 0x0000FFFF;

// Takes the low `width` bytes of each unit straight from memory, so the texts come out in the
// machine's own byte order. On a little-endian machine 0x4E2D with width 2 gives the bytes 2D 4E.
std::string Bytes(std::initializer_list<std::uint32_t> units, std::size_t width) {
  std::string out;
  for (std::uint32_t u : units) out.append(reinterpret_cast<const char*>(&u), width);
  return out;
}
// No surrogate pairs are made here: a value above 0xFFFF would simply lose its upper half. Callers
// pass values that fit in 16 bits.
std::string UTF16(std::initializer_list<std::uint32_t> units) { return Bytes(units, 2); }
std::string UTF32(std::initializer_list<std::uint32_t> units) { return Bytes(units, 4); }

// The plugin linked into this test, started by a simulated host; tracing on.
std::unique_ptr<Host> StartPlugin(HostOptions options) {
  auto host = std::make_unique<Host>(std::move(options));
  // Attach runs REALPluginMain, which can set DebugEnabled from QVZDEBUG, so the flag is forced on
  // only afterwards. The lines and calls of the start-up are then thrown away, leaving each test
  // with only what its own conversion causes.
  host->Attach(&REALPluginMain);
  DebugEnabled = true;
  host->TakeTraceLines();
  host->ClearCallLog();
  return host;
}

// What one conversion left behind. A nil result leaves both `bytes` and `encoding` empty, while a
// built string of 0 bytes has `bytes` set to "", so the two outcomes stay distinct in comparisons.
struct Built {
  std::optional<std::string> bytes;  // nothing: nil
  std::optional<std::uint32_t> encoding;
  // Entry names in call order; tests compare the whole vector, so an extra, missing or reordered
  // host call fails.
  std::vector<std::string> calls;
  std::vector<std::string> trace;
};

// Runs one conversion in the plugin and takes what the host saw.
template <typename F>
Built Build(Host& host, F conversion) {
  HostString result = nullptr;
  host.RunInPlugin([&] { result = conversion(); });
  // The calls and trace lines are copied before the result is inspected and released, so nothing
  // done by this helper itself can appear among them.
  Built built{
      .bytes = std::nullopt, .encoding = std::nullopt, .calls = host.CallNames(), .trace = host.TakeTraceLines()};
  if (result != nullptr) {
    built.bytes = host.StringBytes(result);
    built.encoding = host.StringEncoding(result);
    EXPECT_TRUE(built.bytes.has_value()) << "the result is a live host string";
    // The conversion hands its result to the caller, so it is released here, before the ledger is
    // checked for balance.
    host.ReleaseString(result);
  }
  // Several tests run many conversions on one host; clearing the log keeps the calls of one from
  // being counted for the next.
  host.ClearCallLog();
  EXPECT_TRUE(host.Ledger().Balanced()) << host.Ledger().Summary();
  return built;
}

// Tracing and the scratch allocator are process-wide, so a test that changes them would affect
// those after it. Resetting them in TearDown also covers a test left early by a failed ASSERT.
class TextBridge : public ::testing::Test {
 protected:
  void TearDown() override {
    DebugEnabled = false;
    platform::SetZeroedAllocatorForTesting({});
  }
};

// Each row fixes the result and also the route to it: which host entries are called, in which
// order, and what is traced. The rows place the switch from untagged to tagged building between
// 2011.04 and 2012.0, and the switch to host-side UTF-32 conversion after 2012.5, at 2013.0 at the
// latest.
TEST_F(TextBridge, BuildsEachEncodingByHostVersion) {
  // One call takes both bytes and encoding. The older route below needs two: build first, then set
  // the encoding on the finished string.
  const std::vector<std::string> kTagged = {"REALBuildStringWithEncoding"};
  const std::vector<std::string> kUntagged = {"REALBuildString", "REALSetStringEncoding"};
  // UTF-16 and UTF-32 input is built in its source encoding, converted to UTF-8 by the host, and
  // the intermediate string is then unlocked. Without that last call the intermediate would stay
  // held and the ledger would not balance.
  const std::vector<std::string> kConverted = {"REALBuildStringWithEncoding", "REALConvertString", "REALUnlockString"};
  const std::vector<std::string> kOldUTF16 = {"REALBuildString", "REALSetStringEncoding", "REALConvertString",
                                              "REALUnlockString"};
  // `encoding` is what the caller states and `encodingOut` what the host string ends up with. They
  // differ where pure 7-bit text is narrowed to US-ASCII and where wide text becomes UTF-8. For
  // UTF-32 converted by the plugin the count is cut to whole units: 7 bytes give 7 / 4 = 1 unit,
  // and 3 bytes give none, which still yields an empty string and not nil.
  const struct {
    const char* what;
    double host;
    std::string input;
    TextEncodingCode encoding;
    std::optional<std::string> bytes;
    std::uint32_t encodingOut;
    std::vector<std::string> calls;
    std::vector<std::string> trace;
  } cases[] = {
      {"Mac Roman letters become US-ASCII",
       2025.0,
       "abc123",
       qvzhost::kEncodingMacRoman,
       "abc123",
       qvzhost::kEncodingASCII,
       kTagged,
       {}},
      {"Mac Roman above 0x7F keeps code 0",
       2025.0,
       "caf\x8E",
       qvzhost::kEncodingMacRoman,
       "caf\x8E",
       qvzhost::kEncodingMacRoman,
       kTagged,
       {}},
      {"ISO Latin 1 narrowed", 2025.0, "x", qvzhost::kEncodingLatin1, "x", qvzhost::kEncodingASCII, kTagged, {}},
      {"ISO Latin 1 kept", 2025.0, "\xE9", qvzhost::kEncodingLatin1, "\xE9", qvzhost::kEncodingLatin1, kTagged, {}},
      {"Windows Latin 1 narrowed",
       2025.0,
       "x",
       qvzhost::kEncodingWindowsLatin1,
       "x",
       qvzhost::kEncodingASCII,
       kTagged,
       {}},
      {"unspecified narrowed", 2025.0, "x", kHostUnspecified, "x", qvzhost::kEncodingASCII, kTagged, {}},
      {"unspecified kept", 2025.0, "\x80", kHostUnspecified, "\x80", kHostUnspecified, kTagged, {}},
      // One high byte anywhere keeps the code, not only in the last place.
      {"Mac Roman high byte first",
       2025.0,
       "\x8Etude",
       qvzhost::kEncodingMacRoman,
       "\x8Etude",
       qvzhost::kEncodingMacRoman,
       kTagged,
       {}},
      {"ISO Latin 1 high byte inside",
       2025.0,
       "d\xE9j\xE0 vu",
       qvzhost::kEncodingLatin1,
       "d\xE9j\xE0 vu",
       qvzhost::kEncodingLatin1,
       kTagged,
       {}},
      {"Windows Latin 1 high byte first",
       2025.0,
       "\x80 5",
       qvzhost::kEncodingWindowsLatin1,
       "\x80 5",
       qvzhost::kEncodingWindowsLatin1,
       kTagged,
       {}},
      {"unspecified high byte before the last",
       2025.0,
       "a\xFFz",
       kHostUnspecified,
       "a\xFFz",
       kHostUnspecified,
       kTagged,
       {}},
      {"UTF-8 as it is", 2025.0, "\xC3\xA9", qvzhost::kEncodingUTF8, "\xC3\xA9", qvzhost::kEncodingUTF8, kTagged, {}},
      {"US-ASCII as it is", 2025.0, "abc", qvzhost::kEncodingASCII, "abc", qvzhost::kEncodingASCII, kTagged, {}},
      {"unknown code passed on",
       2025.0,
       "abc",
       0x202,
       "abc",
       0x202,
       kTagged,
       {"QVZ Debug: Unknown encoding in REALBuildUnicodeString 514"}},
      {"old host tags the built bytes",
       2011.04,
       "abc",
       qvzhost::kEncodingUTF8,
       "abc",
       qvzhost::kEncodingUTF8,
       kUntagged,
       {}},
      {"old host narrows too",
       2011.04,
       "abc",
       qvzhost::kEncodingMacRoman,
       "abc",
       qvzhost::kEncodingASCII,
       kUntagged,
       {}},
      {"UTF-16 by the host",
       2012.0,
       UTF16({'A', 0xE9, 0x4E2D}),
       qvzhost::kEncodingUTF16,
       "A\xC3\xA9\xE4\xB8\xAD",
       qvzhost::kEncodingUTF8,
       kConverted,
       {}},
      {"UTF-16 on an old host",
       2011.04,
       UTF16({'A', 0xE9}),
       qvzhost::kEncodingUTF16,
       "A\xC3\xA9",
       qvzhost::kEncodingUTF8,
       kOldUTF16,
       {}},
      {"UTF-32 by the host",
       2013.0,
       UTF32({'A', 0x1F600}),
       qvzhost::kEncodingUTF32,
       "A\xF0\x9F\x98\x80",
       qvzhost::kEncodingUTF8,
       kConverted,
       {}},
      // 2012.0 is still an old host for UTF-32: the plugin converts to UTF-16 first.
      {"UTF-32 converted by the plugin",
       2012.0,
       UTF32({'A', 0x1F600}),
       qvzhost::kEncodingUTF32,
       "A\xF0\x9F\x98\x80",
       qvzhost::kEncodingUTF8,
       kConverted,
       {}},
      {"UTF-32 on the oldest host",
       2011.04,
       UTF32({'A', 0x1F600}),
       qvzhost::kEncodingUTF32,
       "A\xF0\x9F\x98\x80",
       qvzhost::kEncodingUTF8,
       kOldUTF16,
       {}},
      {"UTF-32 of 7 bytes: one unit",
       2012.5,
       UTF32({'A'}) + "BCD",
       qvzhost::kEncodingUTF32,
       "A",
       qvzhost::kEncodingUTF8,
       kConverted,
       {}},
      {"UTF-32 lone surrogate vanishes",
       2012.5,
       UTF32({'a', 0xDC00, 'b'}),
       qvzhost::kEncodingUTF32,
       "ab",
       qvzhost::kEncodingUTF8,
       kConverted,
       {}},
      {"UTF-32 beyond Unicode",
       2012.5,
       UTF32({0x110000}),
       qvzhost::kEncodingUTF32,
       "\xEF\xBF\xBD",
       qvzhost::kEncodingUTF8,
       kConverted,
       {}},
      // Nothing left after conversion is not refused: the host builds 0 bytes.
      {"UTF-32 of only surrogates",
       2012.5,
       UTF32({0xD800, 0xDFFF}),
       qvzhost::kEncodingUTF32,
       "",
       qvzhost::kEncodingUTF8,
       kConverted,
       {}},
      {"UTF-32 of 3 bytes", 2012.5, "abc", qvzhost::kEncodingUTF32, "", qvzhost::kEncodingUTF8, kConverted, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The host version is fixed when the plugin is started, so every row needs a host of its own.
    auto host = StartPlugin(HostOptions{.hostVersion = c.host});
    Built built = Build(*host, [&] {
      // The count is in bytes, not in units: two UTF-32 units are passed as 8.
      return REALBuildUnicodeString(c.input.data(), static_cast<std::int64_t>(c.input.size()), c.encoding);
    });
    EXPECT_EQ(built.bytes, c.bytes);
    if (c.bytes) {
      EXPECT_EQ(built.encoding, c.encodingOut);
    }
    EXPECT_EQ(built.calls, c.calls);
    EXPECT_EQ(built.trace, c.trace);
  }
}

TEST_F(TextBridge, UTF32OfSevenBytesGoesWholeToANewHost) {
  auto host = StartPlugin(HostOptions{.hostVersion = 2013.0});
  const std::string input = UTF32({'A'}) + "BCD";
  HostString result = nullptr;
  // Build is not used here because it keeps only the entry names and clears the log, while this
  // test needs the detail text of the first call.
  host->RunInPlugin([&] { result = REALBuildUnicodeString(input.data(), 7, qvzhost::kEncodingUTF32); });
  // Must be an ASSERT: front() on an empty log would be undefined behaviour.
  ASSERT_FALSE(host->CallLog().empty());
  EXPECT_EQ(host->CallLog().front().entry, "REALBuildStringWithEncoding");
  // The separators on both sides make 7 match as a whole argument, not as a digit of 17 or 70.
  EXPECT_NE(host->CallLog().front().detail.find(", 7, "), std::string::npos) << host->CallLog().front().detail;
  if (result != nullptr) host->ReleaseString(result);
  EXPECT_TRUE(host->Ledger().Balanced()) << host->Ledger().Summary();
}

// Refusal has to come before any host call. Null, zero and negative counts give nil silently; only
// the oversized count is traced. The limit is that of a signed 32-bit number: 0x80000000 is
// 2147483648, one more than the largest. As `text` holds just 4 bytes, that count must also be
// refused before the bytes are read.
TEST_F(TextBridge, RefusesWhatCannotBeBuilt) {
  auto host = StartPlugin(HostOptions{.hostVersion = 2025.0});
  const char text[] = "abc";
  const struct {
    const char* what;
    const void* bytes;
    std::int64_t count;
    std::vector<std::string> trace;
  } cases[] = {
      {"null bytes", nullptr, 3, {}},
      {"no bytes", text, 0, {}},
      {"negative count", text, -1, {}},
      {"count above 32 bits", text, std::int64_t{0x80000000}, {"QVZ Debug: Count too big for REALBuildUnicodeString."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Built built = Build(*host, [&] { return REALBuildUnicodeString(c.bytes, c.count, qvzhost::kEncodingUTF8); });
    EXPECT_FALSE(built.bytes.has_value());
    EXPECT_TRUE(built.calls.empty());
    EXPECT_EQ(built.trace, c.trace);
  }
}

// With tracing off the same texts are built, and refused, without a line.
TEST_F(TextBridge, WritesNoLineWhileTracingIsOff) {
  auto host = StartPlugin(HostOptions{.hostVersion = 2025.0});
  // Has to follow StartPlugin, which turns tracing on.
  DebugEnabled = false;
  const char text[] = "abc";
  // 0x202 is the code that writes the "Unknown encoding" line while tracing is on, so an empty
  // trace here shows the flag at work and not a silent path.
  Built unknown = Build(*host, [&] { return REALBuildUnicodeString(text, 3, 0x202); });
  EXPECT_EQ(unknown.bytes, "abc");
  EXPECT_EQ(unknown.encoding, 0x202u);
  EXPECT_TRUE(unknown.trace.empty());
  Built tooBig = Build(*host, [&] { return REALBuildUnicodeString(text, std::int64_t{0x80000000}, 0x202); });
  EXPECT_FALSE(tooBig.bytes.has_value());
  EXPECT_TRUE(tooBig.calls.empty());
  EXPECT_TRUE(tooBig.trace.empty());
}

// The warnings are advice only: the text is still passed on to be built. They depend on the
// encoding first, so UTF-32 is reported even when the text is null and the result nil. Text stated
// as US-ASCII but holding a high byte keeps all its bytes, and the line quotes it.
TEST_F(TextBridge, CString2RBWarnsAboutWideAndNonASCIIText) {
  auto host = StartPlugin(HostOptions{.hostVersion = 2025.0});
  const struct {
    const char* what;
    const char* text;
    TextEncodingCode encoding;
    std::optional<std::string> bytes;
    std::vector<std::string> trace;
  } cases[] = {
      {"UTF-8", "NSURLRequestQVZ is nil", qvzhost::kEncodingUTF8, "NSURLRequestQVZ is nil", {}},
      {"null text", nullptr, qvzhost::kEncodingUTF8, std::nullopt, {}},
      {"empty text", "", qvzhost::kEncodingUTF8, std::nullopt, {}},
      // Work goes on: one byte of UTF-16, which the host turns into U+FFFD.
      {"UTF-16",
       "A",
       qvzhost::kEncodingUTF16,
       "\xEF\xBF\xBD",
       {"QVZ Debug: Error: kREALTextEncodingUTF16 not useful for CString2RB!"}},
      {"UTF-32, even for null",
       nullptr,
       qvzhost::kEncodingUTF32,
       std::nullopt,
       {"QVZ Debug: Error: kREALTextEncodingUTF32 not useful for CString2RB!"}},
      {"US-ASCII with a high byte",
       "ab\xC3\xA9",
       qvzhost::kEncodingASCII,
       "ab\xC3\xA9",
       {"QVZ Debug: Error: text is not ascii ab\xC3\xA9"}},
      {"US-ASCII", "abc", qvzhost::kEncodingASCII, "abc", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Built built = Build(*host, [&] { return CString2RB(c.text, c.encoding); });
    // Only bytes and trace are compared; the resulting encoding is not checked by this table.
    EXPECT_EQ(built.bytes, c.bytes);
    EXPECT_EQ(built.trace, c.trace);
  }
}

// At 2011.04 the UTF-16 route begins with REALBuildString. With builds failing from the first one
// on, the conversion must return nil, write its own line, and leave no string behind, which Build
// checks through the ledger.
TEST_F(TextBridge, OldHostUTF16FailureIsTraced) {
  auto host = StartPlugin(HostOptions{.hostVersion = 2011.04, .failStringBuildsFrom = 1});
  const std::string input = UTF16({'A'});
  Built built = Build(*host, [&] { return REALBuildUnicodeString(input.data(), 2, qvzhost::kEncodingUTF16); });
  EXPECT_FALSE(built.bytes.has_value());
  EXPECT_EQ(built.trace, std::vector<std::string>{"QVZ Debug: Out of memory in REALBuildUnicodeStringUTF16."});
}

// Scratch memory of the plugin's own UTF-32 conversion.
struct ScratchCounter {
  // `allocations` counts requests, failed ones included, while `releases` counts only real blocks.
  // A failed request therefore ends as 1 and 0, a successful one as 1 and 1.
  int allocations = 0, releases = 0;
  bool fail = false;
  std::size_t lastSize = 0;
};
// Global because the allocator hooks are plain functions with no place for a context pointer.
ScratchCounter Scratch;

void* CountingAllocate(std::size_t size) {
  ++Scratch.allocations;
  Scratch.lastSize = size;
  // calloc keeps the promise of zeroed memory that the replaced allocator makes.
  return Scratch.fail ? nullptr : std::calloc(1, size);
}
void CountingRelease(void* block) {
  if (block != nullptr) ++Scratch.releases;
  std::free(block);
}

// Version 2012.5 is chosen because there the plugin converts UTF-32 itself and so needs scratch
// memory. The rows sit on both sides of the limit: 199 units request nothing, 200 request one
// block. When that block is refused, the conversion gives nil before any host call.
TEST_F(TextBridge, UTF32ScratchIsFixedBelow200UnitsAndOneBlockFrom200) {
  const struct {
    std::size_t units;
    bool fail;
    int allocations;
    bool built;
  } cases[] = {
      {1, false, 0, true}, {199, false, 0, true}, {200, false, 1, true}, {1000, false, 1, true}, {200, true, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.units) + (c.fail ? " units, allocation failing" : " units"));
    // Starts the counters at zero for each row, before the plugin starts, so an allocation during
    // start-up would be counted too.
    Scratch = {.fail = c.fail};
    platform::SetZeroedAllocatorForTesting({&CountingAllocate, &CountingRelease});
    auto host = StartPlugin(HostOptions{.hostVersion = 2012.5});
    // Every unit becomes a surrogate pair: the largest output for the input.
    std::string input, expected;
    // U+10437 is the pair D801 DC37 in UTF-16 and the four bytes F0 90 90 B7 in UTF-8.
    for (std::size_t i = 0; i < c.units; ++i) {
      input += UTF32({0x10437});
      expected += "\xF0\x90\x90\xB7";
    }
    Built built = Build(*host, [&] {
      return REALBuildUnicodeString(input.data(), static_cast<std::int64_t>(input.size()), qvzhost::kEncodingUTF32);
    });
    EXPECT_EQ(Scratch.allocations, c.allocations);
    EXPECT_EQ(Scratch.releases, c.fail ? 0 : c.allocations);
    if (c.allocations > 0) {
      // Two UTF-16 units for each input unit plus a terminator, at 2 bytes each: 200 units need at
      // least (400 + 1) * 2 = 802 bytes. A larger block is accepted.
      EXPECT_GE(Scratch.lastSize, (2 * c.units + 1) * 2);
    }
    if (c.built) {
      EXPECT_EQ(built.bytes, expected);
      EXPECT_TRUE(built.trace.empty());
    } else {
      EXPECT_FALSE(built.bytes.has_value());
      EXPECT_TRUE(built.calls.empty());
      EXPECT_EQ(built.trace, std::vector<std::string>{"QVZ Debug: Out of memory in REALBuildUnicodeStringUTF32."});
    }
  }
}

// The old-host path (the plugin converts to UTF-16) and the new-host path (the
// host converts UTF-32 itself) give the same UTF-8 for valid text.
TEST_F(TextBridge, OldAndNewHostPathsAgreeOnValidUTF32) {
  // The fixed seed gives the same texts on every run, so a reported round can be repeated.
  std::mt19937 random(2026);
  for (int round = 0; round < 100; ++round) {
    // Lengths run from 1 to 400, crossing the 200-unit limit, so both kinds of scratch memory get
    // used. Empty text is left out because it is refused with nil.
    std::vector<std::uint32_t> units(1 + random() % 400);
    for (auto& u : units) {
      // The four ranges are 0x20 to 0x7E, 0x80 to 0xD7FF, 0xE000 to 0xFFFF and 0x10000 to
      // 0x10FFFF. They skip the surrogates and stop at the last code point, since the two routes
      // are only expected to agree on valid text.
      switch (random() % 4) {
        case 0:
          u = 0x20 + random() % 0x5F;
          break;
        case 1:
          u = 0x80 + random() % (0xD800 - 0x80);
          break;
        case 2:
          u = 0xE000 + random() % 0x2000;
          break;
        default:
          u = 0x10000 + random() % 0x100000;
          break;
      }
    }
    const auto* bytes = units.data();
    const auto count = static_cast<std::int64_t>(units.size() * 4);
    std::optional<std::string> results[2];
    const double hosts[2] = {2012.5, 2013.0};
    for (int i = 0; i < 2; ++i) {
      auto host = StartPlugin(HostOptions{.hostVersion = hosts[i]});
      results[i] = Build(*host, [&] { return REALBuildUnicodeString(bytes, count, qvzhost::kEncodingUTF32); }).bytes;
    }
    // Two nil results would compare equal, so the first must be shown to exist.
    ASSERT_TRUE(results[0].has_value());
    ASSERT_EQ(results[0], results[1]) << "round " << round;
  }
}

}  // namespace
}  // namespace qvz
