// The text bridge in-process, driven by a small host of this file that counts every reference.
//
// Each input chooses a host version, which entry points the host lacks, whether and from which
// build on string builds fail, whether the zero-filled scratch allocation fails, whether one host
// call throws (and what), the trace switch, an encoding code, a byte-count mode and the text.
// Checked every time: no crash or sanitizer report; no wrong release, nil release or nil string
// handed to the host; nothing left alive but the result (unless the host lacks the unlock entry);
// every trace line known and at most one per call. When the host has what the path needs and
// nothing fails, the result is non-nil. A non-nil result equals what an independent converter
// (ICU) makes of the input after the plugin's treatment of surrogates and out-of-range values
// (old hosts) or the host's (new hosts), and carries the expected encoding.
#include <fuzzer/FuzzedDataProvider.h>
#include <sanitizer/common_interface_defs.h>
#include <sys/mman.h>
#include <unicode/ustring.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "bridge/debug_trace.h"
#include "bridge/host_api.h"
#include "bridge/host_version.h"
#include "bridge/platform.h"
#include "bridge/text_bridge.h"
#include "host/entry_list.h"
#include "host/text_encoding.h"

namespace {

using HostEntry = qvzhost::Entry;

// Aborting makes libFuzzer report the current input as a crash and keep it. Because the function
// never returns, callers such as LiveString can use the iterator after the check without another
// branch.
[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz_text_bridge: %s\n", what.c_str());
  std::abort();
}

// ---------------------------------------------------------------------------------------------
// The host.

enum class Throw { None, OutOfRange, BadAlloc, Underflow, BadCast, Runtime, NotStandard };

// A string as the host holds it. The count starts at 1, the reference handed to whoever asked for
// the string. An entry stays in the map when its count reaches 0, so a later use is recognised as
// a use of a dead string.
struct HostString {
  std::string bytes;
  std::uint32_t encoding = 0;
  int references = 1;
};

struct HostObject {
  std::string className;
  std::optional<std::string> message;  // Message as set; nothing for nil
  bool messageSet = false;
  int references = 1;
};

// A copy of what the object held when it was raised, so it stays readable after the plugin
// releases the object.
struct RaisedException {
  std::string className;
  std::optional<std::string> message;
};

// The state of one input's host: the faults chosen for it and the record of what the plugin did.
// Each entry function goes through Enter, so calls still being 0 afterwards proves that the host
// was never touched.
struct FuzzHost {
  std::uint32_t missing = 0;  // bit per HostEntry
  bool missingNamedClasses = false;
  // Compared with builds, which counts from 1: with 2 the first build succeeds and the second and
  // later ones return null.
  std::int64_t failBuildsFrom = 0;  // 0 never
  std::int64_t builds = 0;
  // Counts from 0 over all host calls, not only string builds. If the chosen call turns out not to
  // be a build, nothing is thrown; -1 matches no call.
  int throwAtCall = -1;
  Throw throwKind = Throw::None;
  bool thrown = false;
  int calls = 0;
  // Handles are plain numbers with no memory behind them. The first is 0x10010, and none is used
  // twice within an input, so a stale handle can't pass for a newer string or object.
  std::uintptr_t nextHandle = 0x10000;
  std::map<void*, HostString> strings;
  std::map<void*, HostObject> objects;
  std::vector<RaisedException> raised;

  // The enumerator's value is the bit position: with missing = 0x8, the entry whose value is 3 is
  // absent, since 0x8 >> 3 & 1 is 1.
  bool Missing(HostEntry e) const { return (missing >> static_cast<unsigned>(e) & 1) != 0; }
  void* NewHandle() {
    nextHandle += 16;
    return reinterpret_cast<void*>(nextHandle);
  }
  // Counts the call; a string build that is the chosen call throws instead. Only the builds
  // throw: the plugin has obtained nothing yet at that point of the path.
  void Enter(bool build = false) {
    // The increment comes first in the condition, so a call is counted even when one of the later
    // tests ends the function. The old value is compared, so throwAtCall = 0 means the very first
    // call.
    if (calls++ != throwAtCall || !build || throwKind == Throw::None) return;
    // Set before the throw, because control doesn't come back here; the checks after the call rely
    // on it to expect a raised host exception and no result.
    thrown = true;
    switch (throwKind) {
      case Throw::None:
        break;
      case Throw::OutOfRange:
        throw std::out_of_range("index 7");
      case Throw::BadAlloc:
        throw std::bad_alloc();
      case Throw::Underflow:
        throw std::underflow_error("");
      case Throw::BadCast:
        throw std::bad_cast();
      case Throw::Runtime:
        throw std::runtime_error("host trouble");
      case Throw::NotStandard:
        throw 42;
    }
  }
  // Finds a string that still has a reference, and aborts on a handle that was never given out or
  // whose references are used up. The entry name goes into the message to show which call misused
  // it.
  HostString& LiveString(void* s, const char* entry) {
    auto it = strings.find(s);
    if (it == strings.end() || it->second.references <= 0) Fail(std::string(entry) + ": unknown or dead string");
    return it->second;
  }
  HostObject& LiveObject(void* o, const char* entry) {
    auto it = objects.find(o);
    if (it == objects.end() || it->second.references <= 0) Fail(std::string(entry) + ": unknown or dead object");
    return it->second;
  }
  // Shared by both build entries. A chosen failure returns null before the arguments are examined;
  // otherwise the bytes are copied, so the plugin may free or reuse its buffer after the call.
  void* Build(const void* bytes, std::int32_t count, std::uint32_t encoding) {
    ++builds;
    if (failBuildsFrom > 0 && builds >= failBuildsFrom) return nullptr;
    // Null bytes pass only together with a count of 0.
    if (count < 0 || (bytes == nullptr && count != 0)) Fail("string build with a bad count or null bytes");
    void* h = NewHandle();
    strings[h] = {std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(count)), encoding, 1};
    return h;
  }
};

// The entry functions are plain function pointers without a context argument, so they reach the
// current host through this global. It points at a local of LLVMFuzzerTestOneInput and is set only
// while that function runs.
FuzzHost* ActiveHost = nullptr;

// Creates an exception object with one reference, owned by the plugin. A class outside the list
// gives null. With missingNamedClasses only RuntimeException can be made, which forces the plugin
// onto its fallback class; the check of the raised class expects exactly that.
void* EntryNewInstance(const char* className) {
  ActiveHost->Enter();
  static constexpr const char* kKnown[] = {"RuntimeException",     "OutOfMemoryException",
                                           "OutOfBoundsException", "IllegalCastException",
                                           "NilObjectException",   "UnsupportedOperationException"};
  if (className == nullptr) Fail("PluginNewInstance: null class name");
  bool known = false;
  for (const char* k : kKnown) known = known || std::strcmp(k, className) == 0;
  if (!known) return nullptr;
  if (ActiveHost->missingNamedClasses && std::strcmp(className, "RuntimeException") != 0) return nullptr;
  void* h = ActiveHost->NewHandle();
  ActiveHost->objects[h] = {className, std::nullopt, false, 1};
  return h;
}

bool EntrySetPropString(void* object, const char* property, void* value) {
  ActiveHost->Enter();
  HostObject& o = ActiveHost->LiveObject(object, "REALSetPropValueString");
  if (property == nullptr || std::strcmp(property, "Message") != 0) Fail("REALSetPropValueString: not Message");
  o.messageSet = true;
  // The text is copied and the string's count is left alone, so the plugin still has to release
  // the string it passed in.
  o.message =
      value != nullptr ? std::optional(ActiveHost->LiveString(value, "REALSetPropValueString").bytes) : std::nullopt;
  return true;
}

bool EntrySetPropInteger(void* object, const char* property, std::int64_t value) {
  ActiveHost->Enter();
  ActiveHost->LiveObject(object, "REALSetPropValueInteger");
  if (property == nullptr || std::strcmp(property, "ErrorNumber") != 0)
    Fail("REALSetPropValueInteger: not ErrorNumber");
  if (value != 0) Fail("ErrorNumber is not 0");
  return true;
}

// Only records the exception and returns normally; nothing unwinds here. The object's count is
// unchanged, so the plugin must still release it or the ledger check finds it alive.
void EntryRaise(void* object) {
  ActiveHost->Enter();
  HostObject& o = ActiveHost->LiveObject(object, "RuntimeRaiseException");
  ActiveHost->raised.push_back({o.className, o.message});
}

// This entry takes no encoding, so the string is tagged MacRoman until REALSetStringEncoding
// changes the tag. Converting before that would read the bytes as MacRoman.
void* EntryBuildString(const void* bytes, std::int32_t count) {
  ActiveHost->Enter(true);
  return ActiveHost->Build(bytes, count, qvzhost::kEncodingMacRoman);
}

void* EntryBuildStringWithEncoding(const void* bytes, std::int32_t count, std::uint32_t encoding) {
  ActiveHost->Enter(true);
  return ActiveHost->Build(bytes, count, encoding);
}

// Returns a new string with a reference of its own, and the source keeps its count: after a
// successful conversion the plugin has two strings to account for. Failure here is separate from
// failBuildsFrom, which governs only builds.
void* EntryConvertString(void* text, std::uint32_t encoding) {
  ActiveHost->Enter();
  if (text == nullptr) Fail("REALConvertString: nil string");
  const HostString source = ActiveHost->LiveString(text, "REALConvertString");
  std::optional<std::string> converted = qvzhost::ConvertText(source.bytes, source.encoding, encoding);
  if (!converted) return nullptr;
  void* h = ActiveHost->NewHandle();
  ActiveHost->strings[h] = {std::move(*converted), encoding, 1};
  return h;
}

// Changes the tag alone. The bytes stay as they are, unlike in REALConvertString.
void EntrySetStringEncoding(void* text, std::uint32_t encoding) {
  ActiveHost->Enter();
  if (text == nullptr) Fail("REALSetStringEncoding: nil string");
  ActiveHost->LiveString(text, "REALSetStringEncoding").encoding = encoding;
}

// The object stays in the map at count 0, so a second release is stopped by LiveObject as a dead
// object.
void EntryUnlockObject(void* object) {
  ActiveHost->Enter();
  if (object == nullptr) Fail("REALUnlockObject: nil");
  --ActiveHost->LiveObject(object, "REALUnlockObject").references;
}

void EntryUnlockString(void* text) {
  ActiveHost->Enter();
  if (text == nullptr) Fail("REALUnlockString: nil");
  --ActiveHost->LiveString(text, "REALUnlockString").references;
}

// The start-up and registration entries play no part here.
constexpr qvzhost::EntryTable kEntries = {
    .PluginNewInstance = &EntryNewInstance,
    .REALSetPropValueString = &EntrySetPropString,
    .REALSetPropValueInteger = &EntrySetPropInteger,
    .RuntimeRaiseException = &EntryRaise,
    .REALBuildString = &EntryBuildString,
    .REALBuildStringWithEncoding = &EntryBuildStringWithEncoding,
    .REALConvertString = &EntryConvertString,
    .REALSetStringEncoding = &EntrySetStringEncoding,
    .REALUnlockObject = &EntryUnlockObject,
    .REALUnlockString = &EntryUnlockString,
};

// Stands in for the host's lookup by name. An entry marked missing for this input resolves to
// null, which is how the plugin learns that the host lacks it.
void* Resolve(const char* name) {
  const std::optional<HostEntry> entry = qvzhost::EntryNamed(name);
  return entry && ActiveHost->Missing(*entry) ? nullptr : qvzhost::FindEntry(kEntries, name);
}

// The scratch allocation, failing on demand; every block handed out must come back.
bool FailZeroed = false;
// Counts attempts, including those made to fail, and starts at 0 for each input. ZeroedOutstanding
// is never reset, but must be back at 0 when each input ends.
int ZeroedRequests = 0;
int ZeroedOutstanding = 0;
void* ZeroedAllocate(std::size_t size) {
  ++ZeroedRequests;
  if (FailZeroed) return nullptr;
  ++ZeroedOutstanding;
  return std::calloc(1, size);
}
// Null is accepted, as free does, and leaves the count alone, so releasing after a failed
// allocation doesn't upset the balance.
void ZeroedRelease(void* block) {
  if (block == nullptr) return;
  --ZeroedOutstanding;
  std::free(block);
}

// ---------------------------------------------------------------------------------------------
// Trace lines: fd 2 points at an anonymous file during the call.

int SavedStderr = -1;
int TraceCapture = -1;

// The duplicated descriptor shares its file offset with TraceCapture, so the rewind also decides
// where the trace is written. Truncating alone would leave the offset at the old end, and the next
// line would follow a gap of zero bytes.
void BeginCapture() {
  ftruncate(TraceCapture, 0);
  lseek(TraceCapture, 0, SEEK_SET);
  dup2(TraceCapture, STDERR_FILENO);
}

std::vector<std::string> EndCapture() {
  // Standard error is restored first, so that a Fail further down prints to the real one and not
  // into the capture.
  dup2(SavedStderr, STDERR_FILENO);
  const off_t size = lseek(TraceCapture, 0, SEEK_END);
  std::string text(static_cast<std::size_t>(size), '\0');
  if (size > 0 && pread(TraceCapture, text.data(), text.size(), 0) != size) Fail("reading the trace capture");
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Each line must end in a line break: "a\nb\n" gives "a" and "b", while "a\nb" fails, since its
  // last line was cut short.
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) Fail("trace line without its line end");
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// ---------------------------------------------------------------------------------------------
// Independent reference: ICU.

std::optional<std::string> UTF8FromUTF32(const std::u32string& units) {
  if (units.empty()) return std::string();
  // A code point takes at most two UTF-16 units, and one more is left for the terminator, so the
  // conversion can't run out of room.
  std::vector<UChar> utf16(units.size() * 2 + 1);
  std::int32_t length16 = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF32(utf16.data(), static_cast<std::int32_t>(utf16.size()), &length16,
                 reinterpret_cast<const UChar32*>(units.data()), static_cast<std::int32_t>(units.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  // Three bytes for each UTF-16 unit is the worst case: a surrogate pair needs four bytes for its
  // two units. For U+1F600 length16 is 2, so 7 bytes are reserved and 4 are kept.
  std::string utf8(static_cast<std::size_t>(length16) * 3 + 1, '\0');
  std::int32_t length8 = 0;
  u_strToUTF8(utf8.data(), static_cast<std::int32_t>(utf8.size()), &length8, utf16.data(), length16, &status);
  if (U_FAILURE(status)) return std::nullopt;
  utf8.resize(static_cast<std::size_t>(length8));
  return utf8;
}

// Well-formed UTF-16 (machine order, even byte count) in UTF-8; nothing when ill-formed.
std::optional<std::string> UTF8FromUTF16(std::string_view bytes) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  if (bytes.empty()) return std::string();
  std::vector<UChar> units(bytes.size() / 2);
  // Copied rather than cast, because the view's bytes need not be aligned for 16-bit units.
  std::memcpy(units.data(), bytes.data(), bytes.size());
  std::string utf8(units.size() * 3 + 1, '\0');
  std::int32_t length8 = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8(utf8.data(), static_cast<std::int32_t>(utf8.size()), &length8, units.data(),
              static_cast<std::int32_t>(units.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  utf8.resize(static_cast<std::size_t>(length8));
  return utf8;
}

// Reads the bytes as 32-bit units in machine order. The division drops a trailing part of one to
// three bytes: 10 bytes give 2 units. HostTreatment has to look at the byte count itself to
// account for that rest.
std::u32string UnitsOf(std::string_view bytes) {
  std::u32string units(bytes.size() / 4, U'\0');
  if (!units.empty()) std::memcpy(units.data(), bytes.data(), units.size() * 4);
  return units;
}

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// An old host gets the plugin's own UTF-16: surrogate values dropped, values above 0x10FFFF as
// U+FFFD, trailing bytes ignored.
std::u32string PluginTreatment(std::string_view bytes) {
  std::u32string out;
  for (char32_t c : UnitsOf(bytes)) {
    if (IsSurrogate(c)) continue;
    out += c > 0x10FFFF ? char32_t{0xFFFD} : c;
  }
  return out;
}

// A new host gets the bytes as they are: malformed units and a trailing part become U+FFFD.
std::u32string HostTreatment(std::string_view bytes) {
  std::u32string out;
  for (char32_t c : UnitsOf(bytes)) out += (IsSurrogate(c) || c > 0x10FFFF) ? char32_t{0xFFFD} : c;
  if (bytes.size() % 4 != 0) out += char32_t{0xFFFD};
  return out;
}

// ---------------------------------------------------------------------------------------------

constexpr double kVersions[] = {0.0,     2009.5,  2010.029, 2011.99, 2012.0,  2012.5,  2012.99, 2013.0,
                                2013.03, 2013.04, 2019.01,  2019.02, 2020.01, 2020.02, 2021.0,  2025.0};
// Half the inputs draw their code from this list, since a random 32-bit value would hardly ever
// hit one of the codes with a path of its own.
constexpr std::uint32_t kEncodings[] = {0x00000000, 0x00000100, 0x00000201, 0x00000500, 0x00000600,
                                        0x08000100, 0x0C000100, 0x0000FFFF, 0x00000101, 0x08000103};

// Expects the line without its line break. Fixed messages must match in full; the last two end in
// a value that varies, so only their beginning is compared.
bool KnownLine(const std::string& line) {
  static const std::string kPrefix = "QVZ Debug: ";
  static const char* const kLines[] = {
      "Count too big for REALBuildUnicodeString.",
      "Out of memory in REALBuildUnicodeStringUTF16.",
      "Out of memory in REALBuildUnicodeStringUTF32.",
      "Unnamed C++ Exception.",
      "Error: kREALTextEncodingUTF16 not useful for CString2RB!",
      "Error: kREALTextEncodingUTF32 not useful for CString2RB!",
  };
  if (line.compare(0, kPrefix.size(), kPrefix) != 0) return false;
  const std::string rest = line.substr(kPrefix.size());
  for (const char* known : kLines) {
    if (rest == known) return true;
  }
  return rest.rfind("Unknown encoding in REALBuildUnicodeString ", 0) == 0 ||
         rest.rfind("Error: text is not ascii ", 0) == 0;
}

// The class and leading text expected for a thrown C++ exception. A null baseText means that the
// whole message is fixed and is not put together from a description.
struct Expectation {
  const char* hostClass;
  const char* baseText;
};

// Maps the kind thrown by Enter to what the plugin must raise. NotStandard ends at the last return
// with a null baseText, so callers must handle that kind before they build a string from it.
Expectation Translated(Throw kind) {
  switch (kind) {
    case Throw::OutOfRange:
      return {"OutOfBoundsException", "C++ reports range error"};
    case Throw::BadAlloc:
      return {"OutOfMemoryException", "Failed to allocate memory"};
    case Throw::Underflow:
      return {"OutOfBoundsException", "C++ reports underflow error"};
    case Throw::BadCast:
      return {"IllegalCastException", "C++ Illegal Cast Exception"};
    case Throw::Runtime:
      return {"RuntimeException", "C++ Exception"};
    case Throw::NotStandard:
    case Throw::None:
      break;
  }
  return {"RuntimeException", nullptr};
}

}  // namespace

// libFuzzer calls this once before the first input, so the two descriptors and the allocator hooks
// serve the whole process.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Sanitizer reports go to the real standard error even while a call's trace is captured.
  SavedStderr = dup(STDERR_FILENO);
  __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(SavedStderr)));
  TraceCapture = memfd_create("qvz-trace", 0);
  if (SavedStderr < 0 || TraceCapture < 0) Fail("setting up the trace capture");
  qvz::platform::SetZeroedAllocatorForTesting({&ZeroedAllocate, &ZeroedRelease});
  return 0;
}

// Draws the faults and arguments from the input, installs the host, makes one call with its trace
// captured, then checks trace, result, raised exception and ledger in turn. The order of the draws
// fixes what each input byte means, so changing it gives saved inputs another meaning.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  FuzzHost host;
  ActiveHost = &host;

  const double version =
      in.ConsumeBool() ? in.PickValueInArray(kVersions) : in.ConsumeFloatingPointInRange(0.0, 2100.0);
  host.missing = in.ConsumeBool() ? in.ConsumeIntegral<std::uint32_t>() : 0;
  host.missingNamedClasses = in.ConsumeIntegralInRange(0, 7) == 0;
  host.failBuildsFrom = in.ConsumeIntegralInRange(0, 7) == 0 ? in.ConsumeIntegralInRange(1, 3) : 0;
  FailZeroed = in.ConsumeIntegralInRange(0, 3) == 0;
  ZeroedRequests = 0;
  if (in.ConsumeIntegralInRange(0, 7) == 0) {
    host.throwAtCall = in.ConsumeIntegralInRange(0, 3);
    // The cast relies on the order of Throw: 1 to 6 are OutOfRange to NotStandard, and 0, None, is
    // left out.
    host.throwKind = static_cast<Throw>(in.ConsumeIntegralInRange(1, 6));
  }
  const bool tracing = in.ConsumeBool();
  const std::uint32_t encoding =
      in.ConsumeBool() ? in.PickValueInArray(kEncodings) : in.ConsumeIntegral<std::uint32_t>();
  const int countMode = in.ConsumeIntegralInRange(0, 9);  // 0: shortened, 1: zero or less, 2: too big, else exact
  const bool throughCString = encoding == 0x08000100 && in.ConsumeIntegralInRange(0, 3) == 0;
  const std::string text = in.ConsumeRemainingBytesAsString();

  std::int64_t byteCount = static_cast<std::int64_t>(text.size());
  // With 10 bytes of text, mode 0 gives a count of 5, mode 1 gives -(10 % 3) = -1, and mode 2
  // gives 0x80000000 + 10, which no longer fits a signed 32-bit count. In mode 1 a length
  // divisible by 3 gives 0.
  if (countMode == 0 && !text.empty()) byteCount = static_cast<std::int64_t>(text.size() / 2);
  if (countMode == 1) byteCount = -static_cast<std::int64_t>(text.size() % 3);
  if (countMode == 2) byteCount = std::int64_t{0x80000000} + static_cast<std::int64_t>(text.size());
  // The part of the text the plugin is meant to read. It is empty for counts of zero or less and
  // for too big ones, so neither is ever turned into a length.
  const std::string_view bytes(text.data(), byteCount > 0 && countMode != 2 ? static_cast<std::size_t>(byteCount) : 0);

  qvz::HostResolver = &Resolve;
  qvz::HostVersion = version;
  // Each input has its own set of missing entries, so a lookup made for the previous input must
  // not answer for this one.
  qvz::ResetHostEntryCache();
  qvz::DebugEnabled.store(tracing);

  // The text exactly as long as the count says, so a read past it is caught.
  std::vector<char> exact(text.begin(), text.end());
  const void* argument = exact.empty() ? static_cast<const void*>(&exact) : exact.data();

  BeginCapture();
  void* result;
  if (throughCString) {
    std::string terminated(bytes);
    terminated += '\0';
    result = qvz::CString2RB(terminated.c_str(), encoding);
  } else {
    result = qvz::REALBuildUnicodeString(text.empty() ? nullptr : argument, byteCount, encoding);
  }
  const std::vector<std::string> lines = EndCapture();

  // --- trace ---
  if (!tracing && !lines.empty()) Fail("a trace line while tracing is off: " + lines.front());
  for (const std::string& line : lines) {
    if (!KnownLine(line)) Fail("unknown trace line: " + line);
  }
  // One line at most for what went wrong, after the warning about an unknown code.
  std::size_t failureLines = lines.size();
  // The warning about an unknown code is no failure by itself: two lines with the warning first
  // count as one failure and pass, two without it don't.
  if (!lines.empty() && lines[0].rfind("QVZ Debug: Unknown encoding in REALBuildUnicodeString ", 0) == 0)
    --failureLines;
  if (failureLines > 1) Fail("more than one trace line for one failure: " + lines.back());

  // --- result ---
  const std::size_t effectiveCount = throughCString ? std::strlen(std::string(bytes).c_str()) : bytes.size();
  // On the C string path only the length up to the first NUL matters: "ab\0cd" counts as 2.
  // Negative and too big counts need no test of their own there, because they leave bytes empty
  // and so give 0.
  const bool refusedCount = throughCString ? effectiveCount == 0 : (text.empty() || byteCount <= 0 || countMode == 2);
  if (refusedCount) {
    if (result != nullptr) Fail("a string for an empty, negative or too big count");
    if (host.calls != 0) Fail("host called for a refused count");
    if (countMode == 2 && !throughCString && !text.empty() && tracing &&
        (lines.size() != 1 || lines[0] != "QVZ Debug: Count too big for REALBuildUnicodeString.")) {
      Fail("no count-too-big line");
    }
  }
  // The later checks compare against this view, which stops at the first NUL on the C string path
  // because the plugin can't see beyond it.
  const std::string_view input = throughCString ? std::string_view(text.data(), effectiveCount) : bytes;

  auto present = [&](HostEntry e) { return !host.Missing(e); };
  const bool newGeneral = version >= qvz::kHost2012_0;
  // Text in one of these four codes is expected to come back tagged as ASCII when none of its
  // bytes is above 0x7F.
  const bool isEightBit = encoding == 0x0 || encoding == 0x201 || encoding == 0x500 || encoding == 0xFFFF;
  bool pureASCII = true;
  for (unsigned char c : input) pureASCII = pureASCII && c <= 0x7F;

  // Says when a nil result counts as an error; the branches below narrow it by the entries each
  // path needs. Choosing a build failure clears it even if too few builds happen to reach it. When
  // it is false, nil is accepted, but a string that does come back is still checked.
  bool deliverable = host.failBuildsFrom == 0 && !host.thrown;
  // Left without a value where the outcome can't be predicted; the bytes are then not compared.
  std::optional<std::string> expectedBytes;
  std::uint32_t expectedEncoding = encoding;
  bool checkEncoding = true;
  const bool utf16Needs = newGeneral
                              ? present(HostEntry::REALBuildStringWithEncoding) && present(HostEntry::REALConvertString)
                              : present(HostEntry::REALBuildString) && present(HostEntry::REALConvertString);
  // An old host without REALSetStringEncoding leaves the built string tagged MacRoman, so the
  // conversion misreads its UTF-16 bytes and the result can't be predicted.
  const bool utf16Tagged = newGeneral || present(HostEntry::REALSetStringEncoding);
  if (encoding == qvz::kREALTextEncodingUTF32) {
    expectedEncoding = qvzhost::kEncodingUTF8;
    if (version >= qvz::kHost2013_0) {
      deliverable =
          deliverable && present(HostEntry::REALBuildStringWithEncoding) && present(HostEntry::REALConvertString);
      expectedBytes = UTF8FromUTF32(HostTreatment(input));
    } else {
      // Whole units decide: 799 bytes are 199 units and 803 bytes are 200. Only from the threshold
      // on may the scratch allocation be asked for, and so be made to fail.
      const bool heap = static_cast<std::int64_t>(input.size() / 4) >= qvz::kUTF32HeapThreshold;
      if (heap && FailZeroed) {
        if (result != nullptr) Fail("a string although the scratch allocation failed");
        if (tracing && (lines.size() != 1 || lines[0] != "QVZ Debug: Out of memory in REALBuildUnicodeStringUTF32.")) {
          Fail("no out-of-memory line for the failed scratch allocation");
        }
      }
      // Refused requests are counted too, so this catches even an attempt that the chosen failure
      // turned down.
      if (!heap && ZeroedRequests != 0) Fail("heap scratch for fewer than 200 units");
      deliverable = deliverable && utf16Needs && !(heap && FailZeroed);
      if (utf16Tagged) expectedBytes = UTF8FromUTF32(PluginTreatment(input));
      checkEncoding = utf16Tagged;
    }
  } else if (encoding == qvz::kREALTextEncodingUTF16) {
    expectedEncoding = qvzhost::kEncodingUTF8;
    deliverable = deliverable && utf16Needs;
    if (utf16Tagged) expectedBytes = UTF8FromUTF16(input);  // nothing for ill-formed input
    checkEncoding = utf16Tagged;
  } else {
    if (isEightBit && pureASCII) expectedEncoding = qvzhost::kEncodingASCII;
    deliverable =
        deliverable && present(newGeneral ? HostEntry::REALBuildStringWithEncoding : HostEntry::REALBuildString);
    // These codes involve no conversion, so the bytes must come back unchanged on old and new
    // hosts alike; only the tag can differ.
    expectedBytes = std::string(input);
    checkEncoding = newGeneral || present(HostEntry::REALSetStringEncoding);
    // The warning must be the first line and give the code in decimal: 0x101 appears as 257. It
    // isn't expected for a refused count, since such a call ends before the code matters.
    const bool unknown = !isEightBit && encoding != 0x600 && encoding != 0x08000100;
    if (unknown && tracing && !refusedCount &&
        (lines.empty() ||
         lines[0] != "QVZ Debug: Unknown encoding in REALBuildUnicodeString " + std::to_string(encoding))) {
      Fail("no unknown-encoding line");
    }
  }
  if (!refusedCount && deliverable && result == nullptr) Fail("nil although the host had all the path needs");
  if (result != nullptr) {
    if (host.thrown) Fail("a string although the host threw");
    const HostString& s = host.LiveString(result, "result");
    if (s.references != 1) Fail("result does not hold exactly one reference");
    if (expectedBytes && s.bytes != *expectedBytes) Fail("result bytes differ from the independent converter");
    if (checkEncoding && s.encoding != expectedEncoding) Fail("result carries the wrong encoding");
    // Takes the result out of the ledger check below, which would otherwise report it as left
    // alive.
    host.strings[result].references = 0;  // the caller's release
  }

  // --- a thrown host exception becomes a host exception raised from the guard ---
  if (host.thrown) {
    const Expectation e = Translated(host.throwKind);
    // Raising takes both entries: one makes the object, the other raises it. Without either, no
    // raised exception is demanded, but nothing else is relaxed.
    const bool canCreate = present(HostEntry::PluginNewInstance) && present(HostEntry::RuntimeRaiseException);
    if (host.raised.size() > 1) Fail("more than one exception raised");
    if (canCreate && host.raised.empty()) Fail("no host exception for a thrown exception");
    if (!host.raised.empty()) {
      const RaisedException& r = host.raised.front();
      const char* expectedClass = host.missingNamedClasses ? "RuntimeException" : e.hostClass;
      if (r.className != expectedClass) Fail("raised " + r.className + ", expected " + expectedClass);
      // A nil message is accepted only when an entry needed to build or set it is missing or
      // builds were chosen to fail.
      if (r.message) {
        std::string expectedMessage;
        if (host.throwKind == Throw::NotStandard) {
          expectedMessage = "Sorry, but there was an unnamed C++ Exception.";
        } else {
          // The description the standard library gives each thrown object.
          std::string description;
          switch (host.throwKind) {
            case Throw::OutOfRange:
              description = "index 7";
              break;
            case Throw::BadAlloc:
              description = std::bad_alloc().what();
              break;
            case Throw::BadCast:
              description = std::bad_cast().what();
              break;
            case Throw::Runtime:
              description = "host trouble";
              break;
            default:
              break;
          }
          // Out-of-range gives "C++ reports range error: index 7". Underflow was thrown with an
          // empty text, so it gives "C++ reports underflow error." with a full stop instead of a
          // colon.
          expectedMessage = std::string(e.baseText) + (description.empty() ? "." : ": " + description);
        }
        if (*r.message != expectedMessage) Fail("message \"" + *r.message + "\", expected \"" + expectedMessage + "\"");
      } else if (present(HostEntry::REALSetPropValueString) && present(HostEntry::REALBuildStringWithEncoding) &&
                 present(HostEntry::REALBuildString) && host.failBuildsFrom == 0) {
        Fail("nil message although it could be built");
      }
    }
  } else if (!host.raised.empty()) {
    Fail("an exception raised although nothing was thrown");
  }

  // --- ledger ---
  if (ZeroedOutstanding != 0) Fail("scratch block not released");
  // Without the unlock entry the plugin has no means to release, so strings or objects still alive
  // are then accepted.
  const bool canReleaseStrings = present(HostEntry::REALUnlockString);
  const bool canReleaseObjects = present(HostEntry::REALUnlockObject);
  for (const auto& [handle, s] : host.strings) {
    if (s.references < 0) Fail("string released too often");
    if (s.references > 0 && canReleaseStrings) Fail("string left alive: \"" + s.bytes + "\"");
  }
  for (const auto& [handle, o] : host.objects) {
    if (o.references < 0) Fail("object released too often");
    if (o.references > 0 && canReleaseObjects) Fail("object left alive: " + o.className);
  }
  // The host is a local about to go out of scope, so the pointer, the resolver and the entry cache
  // are cleared before returning.
  ActiveHost = nullptr;
  qvz::HostResolver = nullptr;
  qvz::ResetHostEntryCache();
  return 0;
}
