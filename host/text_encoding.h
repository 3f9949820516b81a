// The host's own text conversion between encodings, by host encoding code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qvzhost {

inline constexpr uint32_t kEncodingMacRoman = 0x00000000;
inline constexpr uint32_t kEncodingUTF16 = 0x00000100;
inline constexpr uint32_t kEncodingLatin1 = 0x00000201;
inline constexpr uint32_t kEncodingWindowsLatin1 = 0x00000500;
inline constexpr uint32_t kEncodingASCII = 0x00000600;
inline constexpr uint32_t kEncodingUTF8 = 0x08000100;
inline constexpr uint32_t kEncodingUTF32 = 0x0C000100;

// Name of an encoding code ("UTF-8", "UTF-16", ...; unknown codes as hex).
std::string EncodingName(uint32_t code);
bool KnownEncoding(uint32_t code);

// Converts bytes from one encoding to another. UTF-16 and UTF-32 are little-endian.
// Malformed input (lone surrogates, UTF-32 units that are surrogates or above 0x10FFFF,
// truncated sequences, invalid UTF-8) becomes U+FFFD; characters the target cannot hold
// become '?'. Returns nothing for an unknown encoding code.
std::optional<std::string> ConvertText(std::string_view bytes, uint32_t from, uint32_t to);

}  // namespace qvzhost
