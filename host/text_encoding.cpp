#include "host/text_encoding.h"

#include <iconv.h>

#include <cstdio>
#include <vector>

namespace qvzhost {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

const char* IconvName(uint32_t code) {
  switch (code) {
    case kEncodingMacRoman:
      return "MACINTOSH";
    case kEncodingWindowsLatin1:
      return "CP1252";
    default:
      return nullptr;
  }
}

// 8-bit encodings through the platform's converter, one byte at a time so each maps alone.
bool Decode8Bit(std::string_view bytes, uint32_t code, std::u32string& out) {
  if (code == kEncodingASCII || code == kEncodingLatin1) {
    for (unsigned char c : bytes) out += (code == kEncodingASCII && c > 0x7F) ? kReplacement : char32_t{c};
    return true;
  }
  iconv_t cd = iconv_open("UTF-32LE", IconvName(code));
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  for (char c : bytes) {
    char in[1] = {c};
    unsigned char result[8] = {};
    char* inp = in;
    char* outp = reinterpret_cast<char*>(result);
    size_t inLeft = 1, outLeft = sizeof result;
    if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1) || outLeft != 4) {
      out += kReplacement;
    } else {
      out += char32_t{result[0]} | char32_t{result[1]} << 8 | char32_t{result[2]} << 16 | char32_t{result[3]} << 24;
    }
  }
  iconv_close(cd);
  return true;
}

bool Encode8Bit(const std::u32string& text, uint32_t code, std::string& out) {
  if (code == kEncodingASCII || code == kEncodingLatin1) {
    const char32_t limit = code == kEncodingASCII ? 0x7F : 0xFF;
    for (char32_t c : text) out += c <= limit ? static_cast<char>(c) : '?';
    return true;
  }
  iconv_t cd = iconv_open(IconvName(code), "UTF-32LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  for (char32_t c : text) {
    unsigned char in[4] = {static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8),
                           static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 24)};
    char result[8];
    char* inp = reinterpret_cast<char*>(in);
    char* outp = result;
    size_t inLeft = 4, outLeft = sizeof result;
    if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1)) {
      out += '?';
    } else {
      out.append(result, sizeof result - outLeft);
    }
  }
  iconv_close(cd);
  return true;
}

void DecodeUTF8(std::string_view s, std::u32string& out) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
      out += kReplacement;
      ++i;
      continue;
    }
    char32_t v = len == 1 ? c : c & (0x7F >> len);
    bool ok = true;
    for (size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) ok = false;
      v = v << 6 | (cc & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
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
    return static_cast<char16_t>(static_cast<unsigned char>(s[2 * k]) | static_cast<unsigned char>(s[2 * k + 1]) << 8);
  };
  for (size_t k = 0; k < units; ++k) {
    char16_t u = unit(k);
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units && unit(k + 1) >= 0xDC00 && unit(k + 1) <= 0xDFFF) {
      out += 0x10000 + ((char32_t{u} - 0xD800) << 10) + (char32_t{unit(k + 1)} - 0xDC00);
      ++k;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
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
      if (!Decode8Bit(bytes, from, text)) return std::nullopt;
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
      if (!Encode8Bit(text, to, out)) return std::nullopt;
  }
  return out;
}

}  // namespace qvzhost
