// Text bridge: NUL-terminated plugin texts into host strings.
#pragma once

#include <cstdint>

#include "bridge/host_api.h"

namespace qvz {

inline constexpr TextEncodingCode kTextEncodingMacRoman = 0x00000000;
inline constexpr TextEncodingCode kREALTextEncodingUTF16 = 0x00000100;
inline constexpr TextEncodingCode kTextEncodingISOLatin1 = 0x00000201;
inline constexpr TextEncodingCode kTextEncodingWindowsLatin1 = 0x00000500;
inline constexpr TextEncodingCode kTextEncodingASCII = 0x00000600;
inline constexpr TextEncodingCode kTextEncodingUTF8 = 0x08000100;
inline constexpr TextEncodingCode kREALTextEncodingUTF32 = 0x0C000100;
inline constexpr TextEncodingCode kTextEncodingUnspecified = 0x0000FFFF;

// UTF-32 texts below this many units convert in a fixed area on the stack.
inline constexpr std::int64_t kUTF32HeapThreshold = 200;

// A host string for `text` (null gives nil). The caller owns the result.
HostString CString2RB(const char* text, TextEncodingCode encoding) noexcept;

// A host string for `byteCount` bytes in `encoding`, or nil. Catches the
// plugin's own exceptions and raises them as host exceptions.
HostString REALBuildUnicodeString(const void* bytes, std::int64_t byteCount, TextEncodingCode encoding) noexcept;

// REALBuildUnicodeString's path for `byteCount` (1 or more) bytes of UTF-8,
// with the same guard: for the plugin's own texts, whose length is known.
HostString BuildUTF8String(const char* bytes, std::int32_t byteCount) noexcept;

// A host string for `byteCount` bytes of UTF-8, or nil, as
// REALBuildUnicodeString gives one, except that a C++ exception out of the
// host gives nil and raises nothing: for the message of an exception raised.
HostString BuildUTF8StringOrNil(const char* bytes, std::int64_t byteCount) noexcept;

// UTF-16 bytes (machine order) into a UTF-8 host string, or nil.
HostString REALBuildUnicodeStringUTF16(const void* bytes, std::int64_t byteCount);

// UTF-32 bytes (machine order) into a UTF-8 host string, or nil.
HostString REALBuildUnicodeStringUTF32(const void* bytes, std::int64_t byteCount);

// Writes the UTF-16 form of `unitCount` UTF-32 units and a 0 unit to `output`
// (room for 2 * unitCount + 1 units); returns the units before the 0.
// Surrogate values are dropped, values above 0x10FFFF become 0xFFFD.
std::int64_t ConvertUTF32ToUTF16(const void* input, std::int64_t unitCount, std::uint16_t* output) noexcept;

}  // namespace qvz
