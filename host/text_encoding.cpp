/*
 * Converts text in two steps: the bytes are decoded to 32-bit code points, and these are encoded
 * for the target, so an encoding needs one decoder and one encoder, not a routine for each pair.
 * ConvertText drives both steps and turns unknown codes away first, which lets its default
 * branches treat what is left as 8-bit. The decoders replace malformed input and let no surrogate
 * and nothing above 0x10FFFF through, and the encoders rely on that without checking. The
 * functions keep no state and append to the string they are given.
 */
#include "host/text_encoding.h"

#include <cstdio>

namespace qvzhost {

namespace {

// No 8-bit target can hold this character, so a malformed byte converted to MacRoman comes out as
// '?'.
constexpr char32_t kReplacement = 0xFFFD;
// Marks a table byte that has no character. UTF input can contain U+FFFF itself, so Encode8Bit
// must rule it out before it searches a table.
constexpr char32_t kUnmapped = 0xFFFF;

// Characters of bytes 0x80 to 0xFF; bytes below are ASCII. The same mappings as glibc's
// converters MACINTOSH and CP1252, so conversions read alike on every platform.
constexpr char32_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7,
    0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4, 0x00F6, 0x00F5,
    0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9,
    0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248,
    0x0394, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D,
    0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7,
    0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xE01E,  // the Apple logo, in glibc's private-use slot
    0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB,
    0x02C7};

// The unmapped bytes are 0x81, 0x8D, 0x8F, 0x90 and 0x9D.
constexpr char32_t kWindowsLatin1High[128] = {
    0x20AC, kUnmapped, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152,
    kUnmapped, 0x017D, kUnmapped, kUnmapped, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122,
    0x0161, 0x203A, 0x0153, kUnmapped, 0x017E, 0x0178,
    // 0xA0 to 0xFF: as ISO-Latin-1
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD,
    0x00AE, 0x00AF, 0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB,
    0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7, 0x00C8, 0x00C9,
    0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5,
    0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x00F2, 0x00F3,
    0x00F4, 0x00F5, 0x00F6, 0x00F7, 0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF};

// Any code but MacRoman gets the Windows table, so callers must deal with ASCII and ISO-Latin-1
// first.
const char32_t* HighHalf(uint32_t code) { return code == kEncodingMacRoman ? kMacRomanHigh : kWindowsLatin1High; }

void Decode8Bit(std::string_view bytes, uint32_t code, std::u32string& out) {
  if (code == kEncodingASCII || code == kEncodingLatin1) {
    // ISO-Latin-1 bytes equal their code points. Byte 0xE9 gives U+00E9 there, but U+FFFD as
    // ASCII.
    for (unsigned char c : bytes) out += (code == kEncodingASCII && c > 0x7F) ? kReplacement : char32_t{c};
    return;
  }
  const char32_t* high = HighHalf(code);
  // The bytes must be read as unsigned: a negative char would pass the ASCII test or index outside
  // the table. MacRoman 0x8E reads entry 14, U+00E9.
  for (unsigned char c : bytes) {
    const char32_t v = c < 0x80 ? char32_t{c} : high[c - 0x80];
    out += v == kUnmapped ? kReplacement : v;
  }
}

// Writes exactly one byte for each code point, '?' included, so the output length equals the
// number of characters.
void Encode8Bit(const std::u32string& text, uint32_t code, std::string& out) {
  if (code == kEncodingASCII || code == kEncodingLatin1) {
    const char32_t limit = code == kEncodingASCII ? 0x7F : 0xFF;
    for (char32_t c : text) out += c <= limit ? static_cast<char>(c) : '?';
    return;
  }
  const char32_t* high = HighHalf(code);
  for (char32_t c : text) {
    char byte = '?';
    if (c < 0x80) {
      byte = static_cast<char>(c);
    } else if (c != kUnmapped) {
      // Searches the decoding table backwards, so both directions share one mapping. U+20AC is
      // entry 0 of the Windows table and gives 0x80; in the MacRoman table it is entry 91 and
      // gives 0xDB.
      for (int k = 0; k < 128; ++k) {
        if (high[k] == c) {
          byte = static_cast<char>(0x80 + k);
          break;
        }
      }
    }
    out += byte;
  }
}

void DecodeUTF8(std::string_view s, std::u32string& out) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The leading bits give the sequence length. A continuation byte, or one from 0xF8 up, cannot
    // start a sequence and gets 0.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // The length test also keeps the loop below inside the text. Only one byte is consumed on
    // failure, so decoding resumes at the next possible start: a text ending in E2 82 gives two
    // replacements.
    if (len == 0 || i + len > s.size()) {
      out += kReplacement;
      ++i;
      continue;
    }
    // The shift leaves the payload bits of the first byte: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four.
    char32_t v = len == 1 ? c : c & (0x7F >> len);
    bool ok = true;
    for (size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) ok = false;
      v = v << 6 | (cc & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // The minimum for each length rejects overlong forms: C0 80 decodes to 0, which is below 0x80,
    // so each of its bytes is replaced.
    if (!ok || v < kMin[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
      out += kReplacement;
      ++i;
      continue;
    }
    out += v;
    i += len;
  }
}

void DecodeUTF16(std::string_view s, std::u32string& out) {
  const size_t units = s.size() / 2;
  auto unit = [&](size_t k) {
    // Low byte first. Without the unsigned casts a byte from 0x80 up could sign-extend over the
    // other half.
    return static_cast<char16_t>(static_cast<unsigned char>(s[2 * k]) | static_cast<unsigned char>(s[2 * k + 1]) << 8);
  };
  for (size_t k = 0; k < units; ++k) {
    char16_t u = unit(k);
    // The bounds test must come before the look at the next unit, since a high surrogate may end
    // the text.
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units && unit(k + 1) >= 0xDC00 && unit(k + 1) <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      out += 0x10000 + ((char32_t{u} - 0xD800) << 10) + (char32_t{unit(k + 1)} - 0xDC00);
      ++k;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      // Only the lone surrogate is consumed; the unit after it is decoded on its own.
      out += kReplacement;
    } else {
      out += u;
    }
  }
  if (s.size() % 2 != 0) out += kReplacement;
}

void DecodeUTF32(std::string_view s, std::u32string& out) {
  for (size_t k = 0; k + 4 <= s.size(); k += 4) {
    char32_t v = 0;
    for (int b = 3; b >= 0; --b) v = v << 8 | static_cast<unsigned char>(s[k + static_cast<size_t>(b)]);
    out += (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) ? kReplacement : v;
  }
  // One to three leftover bytes give a single replacement.
  if (s.size() % 4 != 0) out += kReplacement;
}

void EncodeUTF8(const std::u32string& text, std::string& out) {
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // U+20AC becomes E2 82 AC: the top four bits, then two groups of six.
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
}

void EncodeUTF16(const std::u32string& text, std::string& out) {
  auto put = [&](char32_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8 & 0xFF);
  };
  for (char32_t c : text) {
    if (c >= 0x10000) {
      // The reverse of DecodeUTF16: U+1F600 leaves 0xF600, split into D83D and DE00. No byte order
      // mark is written.
      put(0xD800 + ((c - 0x10000) >> 10));
      put(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      put(c);
    }
  }
}

void EncodeUTF32(const std::u32string& text, std::string& out) {
  for (char32_t c : text) {
    for (int b = 0; b < 4; ++b) out += static_cast<char>(c >> (8 * b) & 0xFF);
  }
}

}  // namespace

// A code added here also needs its cases in ConvertText, or it would be converted as
// Windows-Latin-1.
bool KnownEncoding(uint32_t code) {
  switch (code) {
    case kEncodingMacRoman:
    case kEncodingUTF16:
    case kEncodingLatin1:
    case kEncodingWindowsLatin1:
    case kEncodingASCII:
    case kEncodingUTF8:
    case kEncodingUTF32:
      return true;
    default:
      return false;
  }
}

std::string EncodingName(uint32_t code) {
  switch (code) {
    case kEncodingMacRoman:
      return "MacRoman";
    case kEncodingUTF16:
      return "UTF-16";
    case kEncodingLatin1:
      return "ISO-Latin-1";
    case kEncodingWindowsLatin1:
      return "Windows-Latin-1";
    case kEncodingASCII:
      return "US-ASCII";
    case kEncodingUTF8:
      return "UTF-8";
    case kEncodingUTF32:
      return "UTF-32";
    default: {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "0x%08X", code);
      return buffer;
    }
  }
}

// Equal codes take both steps too, so UTF-8 to UTF-8 still replaces malformed bytes.
std::optional<std::string> ConvertText(std::string_view bytes, uint32_t from, uint32_t to) {
  if (!KnownEncoding(from) || !KnownEncoding(to)) return std::nullopt;
  std::u32string text;
  switch (from) {
    case kEncodingUTF8:
      DecodeUTF8(bytes, text);
      break;
    case kEncodingUTF16:
      DecodeUTF16(bytes, text);
      break;
    case kEncodingUTF32:
      DecodeUTF32(bytes, text);
      break;
    default:
      Decode8Bit(bytes, from, text);
  }
  std::string out;
  switch (to) {
    case kEncodingUTF8:
      EncodeUTF8(text, out);
      break;
    case kEncodingUTF16:
      EncodeUTF16(text, out);
      break;
    case kEncodingUTF32:
      EncodeUTF32(text, out);
      break;
    default:
      Encode8Bit(text, to, out);
  }
  return out;
}

}  // namespace qvzhost
