/*
 * Turns plugin bytes into host strings. CString2RB measures a NUL-terminated text and passes it to
 * REALBuildUnicodeString, which picks a path by encoding: UTF-16 and UTF-32 end up as UTF-8
 * strings, the other encodings are built directly under their own tag. On older hosts UTF-32 is
 * first rewritten as UTF-16 and then joins that path. The noexcept builders catch what host calls
 * throw, while the UTF-16 and UTF-32 builders let exceptions pass to their caller.
 */
#include "bridge/text_bridge.h"

#include <cstring>
#include <memory>

#include "bridge/debug_trace.h"
#include "bridge/exception_bridge.h"
#include "bridge/host_version.h"
#include "bridge/platform.h"

namespace qvz {
namespace {

bool IsPureASCII(const unsigned char* bytes, std::int64_t byteCount) noexcept {
  unsigned char seen = 0;
  // Bit 7 stays set once any byte has it: 0x41 | 0xC3 is 0xC3, so not ASCII. Zero bytes count as
  // ASCII.
  for (std::int64_t i = 0; i < byteCount; ++i) seen |= bytes[i];
  return seen <= 0x7F;
}

// A host string released when the scope ends, also when a host call throws.
struct StringRelease {
  void operator()(HostString text) const { host::REALUnlockString(text); }
};
using HeldString = std::unique_ptr<HostStringReference, StringRelease>;

HostString GeneralBuild(const void* bytes, std::int32_t byteCount, TextEncodingCode encoding) {
  if (HostVersion >= kHost2012_0) return host::REALBuildStringWithEncoding(bytes, byteCount, encoding);
  // Older hosts build first and tag afterwards. The holder unlocks the string if tagging throws;
  // release() then passes ownership to the caller, and a failed build comes out as null.
  HeldString built(host::REALBuildString(bytes, byteCount));
  if (built != nullptr) host::REALSetStringEncoding(built.get(), encoding);
  return built.release();
}

// Builds `bytes` as a string in `from`, then has the host convert it to UTF-8.
HostString BuildThenConvertToUTF8(const void* bytes, std::int32_t byteCount, TextEncodingCode from) {
  HeldString built(host::REALBuildStringWithEncoding(bytes, byteCount, from));
  // The intermediate string is unlocked on return, once the conversion has run; only the converted
  // string reaches the caller.
  return built != nullptr ? host::REALConvertString(built.get(), kTextEncodingUTF8) : nullptr;
}

// The host counts bytes in 32 bits.
bool CountFits(std::int64_t byteCount) noexcept {
  // Must be checked before a count is cast to 32 bits: 2147483647 passes, one more is refused.
  if (byteCount <= 0x7FFFFFFF) return true;
  if (Tracing()) DebugLogText("Count too big for REALBuildUnicodeString.");
  return false;
}

HostString BuildUnicodeString(const void* bytes, std::int64_t byteCount, TextEncodingCode encoding) {
  if (!CountFits(byteCount)) return nullptr;
  switch (encoding) {
    case kTextEncodingMacRoman:
    case kTextEncodingISOLatin1:
    case kTextEncodingWindowsLatin1:
    case kTextEncodingUnspecified:
      // These encodings share their lower 128 codes with ASCII, so a text without higher bytes can
      // carry the ASCII tag unchanged. A Latin-1 text holding 0xE9 keeps its own tag.
      if (IsPureASCII(static_cast<const unsigned char*>(bytes), byteCount)) encoding = kTextEncodingASCII;
      break;
    case kREALTextEncodingUTF16:
      return REALBuildUnicodeStringUTF16(bytes, byteCount);
    case kREALTextEncodingUTF32:
      return REALBuildUnicodeStringUTF32(bytes, byteCount);
    case kTextEncodingASCII:
    case kTextEncodingUTF8:
      break;
    default:
      // An unknown encoding is only reported; the string is still built and carries the code it
      // was given.
      if (Tracing()) DebugLogTextNumber("Unknown encoding in REALBuildUnicodeString", encoding);
      break;
  }
  return GeneralBuild(bytes, static_cast<std::int32_t>(byteCount), encoding);
}

}  // namespace

HostString CString2RB(const char* text, TextEncodingCode encoding) noexcept {
  if (Tracing()) {
    // A warning only, the call goes on. strlen stops at the first zero byte, so a little-endian
    // UTF-16 "AB" (41 00 42 00) would count as one byte.
    if (encoding == kREALTextEncodingUTF16) DebugLogText("Error: kREALTextEncodingUTF16 not useful for CString2RB!");
    if (encoding == kREALTextEncodingUTF32) DebugLogText("Error: kREALTextEncodingUTF32 not useful for CString2RB!");
  }
  if (text == nullptr) return nullptr;
  const std::size_t count = std::strlen(text);
  if (Tracing() && encoding == kTextEncodingASCII &&
      !IsPureASCII(reinterpret_cast<const unsigned char*>(text), static_cast<std::int64_t>(count))) {
    DebugLogTextPair("Error: text is not ascii", text);
  }
  // An empty text has count 0, for which REALBuildUnicodeString returns nil.
  return REALBuildUnicodeString(text, static_cast<std::int64_t>(count), encoding);
}

namespace {

// A C++ exception out of the host that is no std::exception. The message is
// built by RaiseNamedMessage, so a failure there gives nil instead of a
// recursion (as TranslateCppException does).
[[gnu::cold, gnu::noinline]] void RaiseUnnamedCppException() noexcept {
  if (Tracing()) DebugLogText("Unnamed C++ Exception.");
  static constexpr char kMessage[] = "Sorry, but there was an unnamed C++ Exception.";
  // The size less one leaves out the terminating NUL.
  RaiseNamedMessage("RuntimeException", kMessage, sizeof kMessage - 1);
}

}  // namespace

HostString REALBuildUnicodeString(const void* bytes, std::int64_t byteCount, TextEncodingCode encoding) noexcept {
  // Nil stands for an empty text too, and no host call is made for it.
  if (bytes == nullptr || byteCount <= 0) return nullptr;
  try {
    return BuildUnicodeString(bytes, byteCount, encoding);
  } catch (const std::exception& exception) {
    TranslateCppException(exception);
  } catch (...) {
    RaiseUnnamedCppException();
  }
  return nullptr;
}

HostString BuildUTF8String(const char* bytes, std::int32_t byteCount) noexcept {
  try {
    return GeneralBuild(bytes, byteCount, kTextEncodingUTF8);
  } catch (const std::exception& exception) {
    TranslateCppException(exception);
  } catch (...) {
    RaiseUnnamedCppException();
  }
  return nullptr;
}

HostString BuildUTF8StringOrNil(const char* bytes, std::int64_t byteCount) noexcept {
  // The count check comes last, so a null or empty text leaves no trace line, and it guards the
  // cast below.
  if (bytes == nullptr || byteCount <= 0 || !CountFits(byteCount)) return nullptr;
  try {
    return GeneralBuild(bytes, static_cast<std::int32_t>(byteCount), kTextEncodingUTF8);
  } catch (...) {
    return nullptr;
  }
}

HostString REALBuildUnicodeStringUTF16(const void* bytes, std::int64_t byteCount) {
  // The cast does not check the range, so the caller must. Texts from the UTF-32 path stay in
  // range: each 4-byte unit yields at most two 2-byte units, never more bytes than came in.
  const auto count = static_cast<std::int32_t>(byteCount);
  if (HostVersion >= kHost2012_0) return BuildThenConvertToUTF8(bytes, count, kREALTextEncodingUTF16);
  HeldString built(host::REALBuildString(bytes, count));
  if (built == nullptr) {
    if (Tracing()) DebugLogText("Out of memory in REALBuildUnicodeStringUTF16.");
    return nullptr;
  }
  host::REALSetStringEncoding(built.get(), kREALTextEncodingUTF16);
  return host::REALConvertString(built.get(), kTextEncodingUTF8);
}

HostString REALBuildUnicodeStringUTF32(const void* bytes, std::int64_t byteCount) {
  // Hosts from 2013.0 on are given the UTF-32 bytes directly; the rest of the function serves
  // older ones.
  if (HostVersion >= kHost2013_0) {
    return BuildThenConvertToUTF8(bytes, static_cast<std::int32_t>(byteCount), kREALTextEncodingUTF32);
  }
  // Bytes after the last whole unit are dropped: 10 bytes give 2 units.
  const std::int64_t units = byteCount / 4;
  // Sized for the worst case below the threshold: 199 units, each a surrogate pair, plus the
  // closing 0 make 2 * 199 + 1 = 399.
  std::uint16_t fixed[2 * (kUTF32HeapThreshold - 1) + 1];
  platform::ZeroedBlock block;
  std::uint16_t* scratch = fixed;
  if (units >= kUTF32HeapThreshold) {
    // The same worst case on the heap: 200 units need 401 entries, or 802 bytes. The block is held
    // until the function returns, since the host still reads from it in the last call.
    block.reset(platform::AllocateZeroed(static_cast<std::size_t>(2 * units + 1) * sizeof(std::uint16_t)));
    if (block == nullptr) {
      if (Tracing()) DebugLogText("Out of memory in REALBuildUnicodeStringUTF32.");
      return nullptr;
    }
    scratch = static_cast<std::uint16_t*>(block.get());
  }
  const std::int64_t written = ConvertUTF32ToUTF16(bytes, units, scratch);
  // The count leaves out the closing 0 and is doubled because the callee counts bytes.
  return REALBuildUnicodeStringUTF16(scratch, written * 2);
}

namespace {

// One unit at a time, for every value.
[[gnu::noinline]] std::uint16_t* ConvertEachUnit(const unsigned char* source, std::int64_t unitCount,
                                                 std::uint16_t* out) noexcept {
  for (std::int64_t i = 0; i < unitCount; ++i) {
    std::uint32_t c;
    std::memcpy(&c, source + i * 4, sizeof c);  // texts need not be 4-byte aligned
    // Values from 0xD800 to 0xDFFF match no branch of this chain and so write nothing.
    if (c < 0xD800 || (c >= 0xE000 && c <= 0xFFFF)) {
      *out++ = static_cast<std::uint16_t>(c);
    } else if (c >= 0x10000 && c <= 0x10FFFF) {
      // Splits the remaining 20 bits into a pair: 0x1F600 becomes 0xF600, whose upper part 0x3D
      // gives 0xD83D and whose low ten bits 0x200 give 0xDE00.
      c -= 0x10000;
      out[0] = static_cast<std::uint16_t>(0xD800 + (c >> 10));
      out[1] = static_cast<std::uint16_t>(0xDC00 + (c & 0x3FF));
      out += 2;
    } else if (c > 0x10FFFF) {
      *out++ = 0xFFFD;
    }
  }
  // The advanced position tells the caller where to go on, as the number of units written varies
  // with the input.
  return out;
}

}  // namespace

// Most texts hold only values below the surrogates: a block of eight such units is tested and
// narrowed as a whole, which the compiler turns into a few vector instructions. A block with
// anything else sends the next 128 units one at a time, so texts full of other values pay for
// the test once per 128 units only.
std::int64_t ConvertUTF32ToUTF16(const void* input, std::int64_t unitCount, std::uint16_t* output) noexcept {
  constexpr std::int64_t kBlock = 8;
  constexpr std::int64_t kRun = 16 * kBlock;
  const auto* source = static_cast<const unsigned char*>(input);
  std::uint16_t* out = output;
  std::int64_t i = 0;
  while (unitCount - i >= kBlock) {
    std::uint32_t block[kBlock];
    std::memcpy(block, source + i * 4, sizeof block);
    std::uint32_t highest = 0;
    // Takes the maximum of the whole block without an early exit, so that one comparison
    // afterwards decides for all eight units.
    for (std::uint32_t c : block) highest = c > highest ? c : highest;
    if (highest < 0xD800) {
      for (std::int64_t j = 0; j < kBlock; ++j) out[j] = static_cast<std::uint16_t>(block[j]);
      out += kBlock;
      i += kBlock;
    } else {
      // The run stops at the end of the input. With 1000 units and a high value in the first
      // block, units 0 to 127 go one at a time and block testing resumes at unit 128.
      const std::int64_t run = unitCount - i < kRun ? unitCount - i : kRun;
      out = ConvertEachUnit(source + i * 4, run, out);
      i += run;
    }
  }
  // Handles the last 0 to 7 units, too few for a block; with none left it writes nothing.
  out = ConvertEachUnit(source + i * 4, unitCount - i, out);
  *out = 0;
  return out - output;
}

}  // namespace qvz
