// No member call, no trace line and no short text conversion touches the heap;
// the long UTF-32 path takes exactly one zero-filled block and frees it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/debug_trace.h"
#include "bridge/host_api.h"
#include "bridge/host_version.h"
#include "bridge/text_bridge.h"
#include "host/entry_list.h"
#include "host/text_encoding.h"
#include "tests/allocation/counting_allocator.h"

namespace {

using qvztest::Arm;
using qvztest::Disarm;
using qvztest::HeapCounts;

// A host that allocates nothing: constant objects and strings, and a copy of
// the bytes of the last string built.
struct HostRecord {
  // The version GetVersion reports. TextConversionTest sets another one for each case.
  double version = 2021.03;
  long newInstances = 0;
  long raises = 0;
  long builds = 0;
  // Large enough for the longest UTF-16 the tests compare: 1000 units with every other one a
  // surrogate pair make 1500 UTF-16 units, or 3000 bytes.
  unsigned char built[8192] = {};
  std::size_t builtLength = 0;
  std::uint32_t builtEncoding = 0;
  void* classes[16] = {};
  std::size_t classCount = 0;
};
// Global because the entries are plain functions without a context argument. Both fixtures reset
// it before each test.
HostRecord Host;
// Only the addresses of these two buffers matter: the entries hand them out as non-null results
// and never read or write them.
unsigned char DummyObject[64];
unsigned char DummyString[64];

void* KeepBuilt(const void* bytes, std::int32_t count, std::uint32_t encoding) {
  ++Host.builds;
  // A negative count is taken as empty and a long one is cut to the buffer before the copy. A cut
  // text then fails the length comparison in the test.
  Host.builtLength = count > 0 ? static_cast<std::size_t>(count) : 0;
  if (Host.builtLength > sizeof Host.built) Host.builtLength = sizeof Host.built;
  std::memcpy(Host.built, bytes, Host.builtLength);
  Host.builtEncoding = encoding;
  return DummyString;
}

double GetVersion() { return Host.version; }
void RegisterVersion(std::int32_t) {}
// Writes the instance data offset into the class record, as a 64-bit number at byte 32, and keeps
// the record's address for RoutinesOf and Start. The definition itself is not copied, so it must
// outlive the test's use of it.
void RegisterClass(void* definition) {
  std::int64_t offset = 48;  // InstanceData follows the host's 48-byte header
  std::memcpy(static_cast<unsigned char*>(definition) + 32, &offset, sizeof offset);
  if (Host.classCount < 16) Host.classes[Host.classCount++] = definition;
}
void* NewInstance(const char*) {
  ++Host.newInstances;
  return DummyObject;
}
bool SetString(void*, const char*, void*) { return true; }
bool SetInteger(void*, const char*, std::int64_t) { return true; }
// Returns to its caller, so a plugin routine that raises runs on to its own end.
void Raise(void*) { ++Host.raises; }
// The all-ones encoding records that the string was built without one; a later SetEncoding
// overwrites it.
void* BuildString(const void* bytes, std::int32_t count) { return KeepBuilt(bytes, count, 0xFFFFFFFF); }
void* BuildWithEncoding(const void* bytes, std::int32_t count, std::uint32_t encoding) {
  return KeepBuilt(bytes, count, encoding);
}
void* Convert(void*, std::uint32_t) { return DummyString; }
void SetEncoding(void*, std::uint32_t encoding) { Host.builtEncoding = encoding; }
void Unlock(void*) {}

// Designated initializers must keep the order in which EntryTable declares its members.
constexpr qvzhost::EntryTable kEntries = {
    .REALGetRBVersion = GetVersion,
    .RegisterPluginVersion = RegisterVersion,
    .PluginRegisterClass = RegisterClass,
    .PluginNewInstance = NewInstance,
    .REALSetPropValueString = SetString,
    .REALSetPropValueInteger = SetInteger,
    .RuntimeRaiseException = Raise,
    .REALBuildString = BuildString,
    .REALBuildStringWithEncoding = BuildWithEncoding,
    .REALConvertString = Convert,
    .REALSetStringEncoding = SetEncoding,
    .REALUnlockObject = Unlock,
    .REALUnlockString = Unlock,
};

// The resolver given to the plugin and to the linked bridge; both look up their host entries here
// by name.
void* Resolve(const char* name) { return qvzhost::FindEntry(kEntries, name); }

template <typename T>
T Field(const void* record, std::size_t offset) {
  // Copies the bytes out, since the records are known here only by offset and a cast pointer could
  // break aliasing or alignment rules. T must be trivially copyable.
  T value;
  std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof value);
  return value;
}

// Every routine a host could call, read from the records by offset.
struct Routine {
  // Building these names allocates, so the list must be complete before Arm.
  std::string where;
  void* address;
};

bool IsDebuggingProperty(const void* property) {
  const char* name = Field<const char*>(property, 8);
  return name != nullptr && std::strcmp(name, "Debugging") == 0;
}

std::vector<Routine> RoutinesOf(void* const* classes, std::size_t count) {
  std::vector<Routine> routines;
  auto add = [&](std::string where, void* address) {
    // Null and the all-ones address both count as no routine; calling either would crash the
    // sweep.
    if (address != nullptr && address != reinterpret_cast<void*>(~std::uintptr_t{0})) {
      routines.push_back({std::move(where), address});
    }
  };
  for (std::size_t c = 0; c < count; ++c) {
    const void* cls = classes[c];
    const std::string name = Field<const char*>(cls, 8);
    add(name + " constructor", Field<void*>(cls, 40));
    add(name + " destructor", Field<void*>(cls, 48));
    for (std::size_t list : {std::size_t{72}, std::size_t{184}}) {  // methods, shared methods
      // A list is a pointer followed 8 bytes later by its 64-bit count; a null pointer means an
      // empty list, whatever the count.
      auto* methods = Field<unsigned char*>(cls, list);
      for (std::int64_t i = 0; methods != nullptr && i < Field<std::int64_t>(cls, list + 8); ++i) {
        // Method records are 48 bytes apart: the routine at 0, the assigning one at 8, the
        // declaration at 16. The third method thus starts at byte 96.
        const std::string declaration = name + "." + Field<const char*>(methods + 48 * i, 16);
        add(declaration, Field<void*>(methods + 48 * i, 0));
        add(declaration + " (assign)", Field<void*>(methods + 48 * i, 8));
      }
    }
    for (std::size_t list : {std::size_t{56}, std::size_t{168}}) {  // properties, shared properties
      auto* properties = Field<unsigned char*>(cls, list);
      for (std::int64_t i = 0; properties != nullptr && i < Field<std::int64_t>(cls, list + 8); ++i) {
        // Property records are 96 bytes apart, with the name at 8, the getter at 32 and the setter
        // at 40.
        const unsigned char* property = properties + 96 * i;
        // Calling its setter during the sweep could switch the trace in the middle of a count.
        if (IsDebuggingProperty(property)) continue;  // driven by the tests themselves
        const std::string declaration = name + "." + Field<const char*>(property, 8);
        add(declaration + " getter", Field<void*>(property, 32));
        add(declaration + " setter", Field<void*>(property, 40));
      }
    }
  }
  return routines;
}

class LoadedPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Drops the counts and class addresses of the test before, whose library has since been
    // closed.
    Host = {};
    // RTLD_NOW binds the plugin's functions at load, not on a first call inside an armed stretch.
    // RTLD_LOCAL keeps its symbols apart from the bridge objects linked into this program.
    handle_ = dlopen(QVZ_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    main_ = reinterpret_cast<void (*)(void* (*)(const char*))>(dlsym(handle_, "REALPluginMain"));
    ASSERT_NE(main_, nullptr);
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so the handle may be null.
    if (handle_ != nullptr) dlclose(handle_);
  }

  // Runs the plugin's entry point and finds the accessors of its Debugging property.
  // StartUpAllocatesNothing calls this while armed, so it reads the records in place and builds no
  // strings, unlike RoutinesOf.
  void Start() {
    main_(Resolve);
    ASSERT_EQ(Host.classCount, 11u);
    for (std::size_t c = 0; c < Host.classCount; ++c) {
      // The shared property list of the class, with its count at 176, the same layout RoutinesOf
      // walks.
      auto* shared = Field<unsigned char*>(Host.classes[c], 168);
      for (std::int64_t i = 0; shared != nullptr && i < Field<std::int64_t>(Host.classes[c], 176); ++i) {
        if (IsDebuggingProperty(shared + 96 * i)) {
          debuggingGetter_ = reinterpret_cast<bool (*)()>(Field<void*>(shared + 96 * i, 32));
          debuggingSetter_ = reinterpret_cast<void (*)(std::uint8_t)>(Field<void*>(shared + 96 * i, 40));
        }
      }
    }
    ASSERT_NE(debuggingSetter_, nullptr);
  }

  // Calls each routine as the host would, with a zeroed instance first and
  // nil or 0 for every further argument; returns what the calls did.
  HeapCounts CallEvery(const std::vector<Routine>& routines) {
    using AnyRoutine = void (*)(void*, void*, void*, void*, void*, void*);
    // Nothing but the calls and the clearing of the instance may stand between Arm and Disarm, or
    // the test's own heap use would be counted.
    Arm();
    for (const Routine& r : routines) {
      // Cleared before each call, so that no routine sees what another left in the instance.
      std::memset(instance_, 0, sizeof instance_);
      // The routines differ in their parameters. Six pointers fill the integer argument registers
      // of the x86-64 System V convention, and a routine with fewer parameters ignores the rest.
      reinterpret_cast<AnyRoutine>(r.address)(instance_, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    return Disarm();
  }

  void* handle_ = nullptr;
  void (*main_)(void* (*)(const char*)) = nullptr;
  bool (*debuggingGetter_)() = nullptr;
  void (*debuggingSetter_)(std::uint8_t) = nullptr;
  // The host's header takes the first 48 bytes, which leaves 208 for the plugin's instance data.
  alignas(16) unsigned char instance_[256] = {};
};

TEST_F(LoadedPluginTest, StartUpAllocatesNothing) {
  // Armed before the entry point runs, so the registration of all 11 classes is counted.
  Arm();
  Start();
  const HeapCounts counts = Disarm();
  EXPECT_EQ(counts.Allocations(), 0);
  EXPECT_EQ(counts.frees, 0);
  EXPECT_EQ(counts.errorWrites, 0);
}

TEST_F(LoadedPluginTest, NoMemberCallAllocatesOrFormatsWithTheTraceOff) {
  Start();
  const std::vector<Routine> routines = RoutinesOf(Host.classes, Host.classCount);
  // Guards against an empty sweep: with no routines found, all the zero counts below would hold
  // without testing anything.
  ASSERT_GT(routines.size(), 150u);
  // Set explicitly and read back, so the result does not depend on the state the plugin starts in.
  debuggingSetter_(0);
  ASSERT_FALSE(debuggingGetter_());

  const HeapCounts counts = CallEvery(routines);
  EXPECT_EQ(counts.Allocations(), 0);
  EXPECT_EQ(counts.frees, 0);
  EXPECT_EQ(counts.formats, 0);
  EXPECT_EQ(counts.errorWrites, 0);
  EXPECT_EQ(qvztest::CapturedError(), "");
  // The refusing constructors ran their whole path: message built, exception raised.
  EXPECT_GE(Host.raises, 4);
  EXPECT_EQ(Host.builds, Host.raises);
}

TEST_F(LoadedPluginTest, TraceLinesAllocateNothing) {
  Start();
  const std::vector<Routine> routines = RoutinesOf(Host.classes, Host.classCount);
  debuggingSetter_(1);
  ASSERT_TRUE(debuggingGetter_());

  const HeapCounts counts = CallEvery(routines);
  // Switched off only after Disarm, so this call is not part of the counts.
  debuggingSetter_(0);
  EXPECT_EQ(counts.Allocations(), 0);
  EXPECT_EQ(counts.frees, 0);

  // One write per line, each a whole line.
  const std::string_view captured = qvztest::CapturedError();
  long lines = 0;
  // Comparing line ends with writes shows how lines are sent: a line split over two writes would
  // make more writes than line ends, and two lines in one write fewer.
  for (char c : captured) lines += c == '\n';
  EXPECT_EQ(lines, counts.errorWrites);
  EXPECT_EQ(counts.formats, counts.errorWrites);
  // Each text includes its line end, so a longer line with the same beginning does not match.
  for (const char* line : {"QVZ Debug: NSURLConnectionConstructor\n", "QVZ Debug: NSURLConnectionDestructor\n",
                           "QVZ Debug: NSURLCredentialConstructor\n", "QVZ Debug: NSURLCredentialDestructor\n",
                           "QVZ Debug: initWithRequest2\n", "QVZ Debug: initWithRequest3\n", "QVZ Debug: r is nil\n",
                           "QVZ Debug: canHandleRequest\n", "QVZ Debug: sendSynchronousRequest\n"}) {
    EXPECT_NE(captured.find(line), std::string_view::npos) << line;
  }
}

// The text paths, through the plugin's own objects linked into this program.
struct TextCase {
  // Becomes part of the test's name through CaseName, so it must be unique and hold only letters,
  // digits and underscores.
  const char* name;
  double hostVersion;
  std::uint32_t encoding;
  std::int64_t units;  // UTF-32 units, or bytes of an 8-bit text
  // Such characters take two UTF-16 units each, so the output has more units than the input.
  bool supplementary;  // UTF-32 text above 0xFFFF at every other unit
  bool heapBlock;      // the one zero-filled block is expected
};

// The cases with 199 and 200 units stand on either side of the length at which the heap block
// starts to be used. With a host of version 2013.0 even 1000 units need no block, while 2011.0 and
// 2012.5 leave the UTF-32 conversion to the plugin.
const TextCase TextCases[] = {
    {"UTF8", 2021.03, qvzhost::kEncodingUTF8, 150, false, false},
    {"MacRomanOldHost", 2011.0, qvzhost::kEncodingMacRoman, 150, false, false},
    {"UTF16", 2021.03, qvzhost::kEncodingUTF16, 150, false, false},
    {"UTF16OldHost", 2011.0, qvzhost::kEncodingUTF16, 150, false, false},
    {"UTF32OneUnit", 2012.5, qvzhost::kEncodingUTF32, 1, false, false},
    {"UTF32Units100", 2012.5, qvzhost::kEncodingUTF32, 100, true, false},
    {"UTF32Units199", 2012.5, qvzhost::kEncodingUTF32, 199, true, false},
    {"UTF32Units199OldHost", 2011.0, qvzhost::kEncodingUTF32, 199, true, false},
    {"UTF32Units200", 2012.5, qvzhost::kEncodingUTF32, 200, false, true},
    {"UTF32Units200Supplementary", 2012.5, qvzhost::kEncodingUTF32, 200, true, true},
    {"UTF32Units1000OldHost", 2011.0, qvzhost::kEncodingUTF32, 1000, true, true},
    {"UTF32Units1000HostConverts", 2013.0, qvzhost::kEncodingUTF32, 1000, true, false},
};

// GoogleTest finds this by argument-dependent lookup and prints the name in messages instead of
// the raw bytes of the struct.
void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

// UTF-32 text and the UTF-16 the plugin must hand the host for it.
void MakeUTF32(const TextCase& c, std::vector<std::uint32_t>& text, std::vector<std::uint16_t>& utf16) {
  for (std::int64_t i = 0; i < c.units; ++i) {
    if (c.supplementary && i % 2 == 1) {
      const std::uint32_t unit = 0x1F600 + static_cast<std::uint32_t>(i % 64);
      text.push_back(unit);
      // The expected pair is computed here independently of the plugin. For i = 1 the unit is
      // 0x1F601, which gives D83D DE01.
      utf16.push_back(static_cast<std::uint16_t>(0xD800 + ((unit - 0x10000) >> 10)));
      utf16.push_back(static_cast<std::uint16_t>(0xDC00 + ((unit - 0x10000) & 0x3FF)));
    } else {
      // Mixes Cyrillic with ASCII letters, so that units with a non-zero high byte are tested too:
      // i = 0 gives 0x0430 and i = 1 gives 'b'. All lie below the surrogates and take one UTF-16
      // unit.
      const std::uint32_t unit = i % 3 == 0 ? 0x0430 + static_cast<std::uint32_t>(i % 32) : 'a' + i % 26;
      text.push_back(unit);
      utf16.push_back(static_cast<std::uint16_t>(unit));
    }
  }
}

class TextConversionTest : public ::testing::TestWithParam<std::tuple<TextCase, bool>> {
 protected:
  // REALPluginMain does not run in these tests, so the bridge's version, resolver and trace switch
  // are set directly. All of them must be in place before the text call.
  void SetUp() override {
    Host = {};
    Host.version = std::get<0>(GetParam()).hostVersion;
    qvz::HostVersion = Host.version;
    qvz::HostResolver = Resolve;
    qvz::ResetHostEntryCache();
    qvz::DebugEnabled.store(std::get<1>(GetParam()));
  }
  void TearDown() override {
    // These are globals of the whole test program, so the trace switch and resolver must not stay
    // set for later tests.
    qvz::DebugEnabled.store(false);
    qvz::HostResolver = nullptr;
    qvz::ResetHostEntryCache();
  }
};

TEST_P(TextConversionTest, HeapUseIsTheOneBlockOfLongUTF32TextsOnly) {
  const TextCase& c = std::get<0>(GetParam());
  std::vector<std::uint32_t> text;
  std::vector<std::uint16_t> utf16;
  std::string bytes;
  const void* input;
  std::int64_t byteCount;
  if (c.encoding == qvzhost::kEncodingUTF32) {
    // The input and the expected output are built before Arm, since these vectors allocate.
    MakeUTF32(c, text, utf16);
    input = text.data();
    byteCount = c.units * 4;
  } else {
    for (std::int64_t i = 0; i < c.units; ++i) bytes.push_back(static_cast<char>('A' + i % 26));
    if (c.encoding == qvzhost::kEncodingUTF16) bytes.push_back('\0');  // whole 16-bit units
    input = bytes.data();
    byteCount = static_cast<std::int64_t>(bytes.size());
  }

  Arm();
  // The only call inside the armed stretch; the expectations wait until after Disarm because
  // GoogleTest may allocate.
  void* result = qvz::REALBuildUnicodeString(input, byteCount, c.encoding);
  const HeapCounts counts = Disarm();

  EXPECT_NE(result, nullptr);
  EXPECT_EQ(counts.mallocs, 0);
  EXPECT_EQ(counts.news, 0);
  EXPECT_EQ(counts.errorWrites, 0);
  if (c.heapBlock) {
    EXPECT_EQ(counts.callocs, 1);
    // Room for the worst case, a surrogate pair for every input unit, and one unit more: 200 units
    // need at least 401 * 2 = 802 bytes. A larger block is accepted.
    EXPECT_GE(counts.lastCallocSize, static_cast<std::size_t>(2 * c.units + 1) * 2);
    EXPECT_EQ(counts.frees, 1);
    // Together with the count of one, this shows that the block freed is the one that was taken.
    EXPECT_EQ(counts.lastFree, counts.lastCalloc);
  } else {
    EXPECT_EQ(counts.callocs, 0);
    EXPECT_EQ(counts.frees, 0);
  }
  // The plugin's own conversion handed the host the right UTF-16.
  if (c.encoding == qvzhost::kEncodingUTF32 && c.hostVersion < 2013.0) {
    // Must be fatal: memcmp below reads builtLength bytes from both sides and would run past utf16
    // if the lengths differed. The 199 units with supplementary characters give 100 + 2 * 99 = 298
    // units, or 596 bytes.
    ASSERT_EQ(Host.builtLength, utf16.size() * 2);
    EXPECT_EQ(std::memcmp(Host.built, utf16.data(), Host.builtLength), 0);
  }
}

// The long UTF-32 texts, with the block refused.
class RefusedBlockTest : public TextConversionTest {};

TEST_P(RefusedBlockTest, GivesNilAndFreesNothing) {
  const TextCase& c = std::get<0>(GetParam());
  std::vector<std::uint32_t> text;
  std::vector<std::uint16_t> utf16;
  MakeUTF32(c, text, utf16);

  // Makes the block's calloc fail, the one heap request a long text makes.
  Arm(/*failCalloc=*/true);
  void* result = qvz::REALBuildUnicodeString(text.data(), c.units * 4, c.encoding);
  const HeapCounts counts = Disarm();

  EXPECT_EQ(result, nullptr);
  // One attempt and no retry or other allocation; with no block obtained, there must be nothing to
  // free.
  EXPECT_EQ(counts.callocs, 1);
  EXPECT_EQ(counts.frees, 0);
  EXPECT_EQ(counts.mallocs + counts.news, 0);
  // The host must not be asked to build a string when there is no converted text.
  EXPECT_EQ(Host.builds, 0);
  const bool tracing = std::get<1>(GetParam());
  // The failure is reported only while tracing; otherwise the nil result is its only sign.
  EXPECT_EQ(qvztest::CapturedError(), tracing ? "QVZ Debug: Out of memory in REALBuildUnicodeStringUTF32.\n" : "");
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<TextCase, bool>>& info) {
  // GoogleTest needs a unique name for each parameter pair, so the trace setting is added:
  // "UTF32Units200_TraceOn".
  return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_TraceOn" : "_TraceOff");
}

// Each of the 12 cases runs with the trace off and on, which makes 24 tests.
INSTANTIATE_TEST_SUITE_P(Texts, TextConversionTest,
                         ::testing::Combine(::testing::ValuesIn(TextCases), ::testing::Bool()), CaseName);

// Selected by heapBlock, so a new long case in TextCases is also tested with the block refused.
// Three cases qualify now, giving six tests.
std::vector<TextCase> LongUTF32Cases() {
  std::vector<TextCase> cases;
  for (const TextCase& c : TextCases) {
    if (c.heapBlock) cases.push_back(c);
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Texts, RefusedBlockTest,
                         ::testing::Combine(::testing::ValuesIn(LongUTF32Cases()), ::testing::Bool()), CaseName);

}  // namespace
