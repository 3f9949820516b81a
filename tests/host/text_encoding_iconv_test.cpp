// The host's MacRoman and Windows Latin-1 tables against glibc's converters, every byte and
// every code point (except the tag characters, which glibc drops).
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "host/text_encoding.h"

namespace qvzhost {
namespace {

struct Converter {
  uint32_t code;
  const char* iconvName;
};
constexpr Converter kConverters[] = {{kEncodingMacRoman, "MACINTOSH"}, {kEncodingWindowsLatin1, "CP1252"}};

// Lays the code point out lowest byte first, as UTF-32LE has it without a byte order mark: U+FFFD
// becomes FD FF 00 00.
std::string Utf32(char32_t c) {
  std::string s(4, '\0');
  for (int b = 0; b < 4; ++b) s[static_cast<size_t>(b)] = static_cast<char>(c >> (8 * b) & 0xFF);
  return s;
}

TEST(EightBitEncodingsAgainstIconv, DecodeEveryByteAlike) {
  for (const auto& conv : kConverters) {
    iconv_t cd = iconv_open("UTF-32LE", conv.iconvName);
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << conv.iconvName;
    for (int b = 0; b < 256; ++b) {
      char in[1] = {static_cast<char>(b)};
      char out[8];
      char* inp = in;
      char* outp = out;
      size_t inLeft = 1, outLeft = sizeof out;
      // Four of the eight output bytes left over means exactly one code point was written.
      const bool ok = iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1) && outLeft == 4;
      // A byte that iconv cannot decode must come out of the host as U+FFFD.
      const std::string expected = ok ? std::string(out, 4) : Utf32(0xFFFD);
      EXPECT_EQ(ConvertText(std::string_view(in, 1), conv.code, kEncodingUTF32).value(), expected)
          << conv.iconvName << " byte " << b;
    }
    iconv_close(cd);
  }
}

TEST(EightBitEncodingsAgainstIconv, EncodeEveryCodePointAlike) {
  for (const auto& conv : kConverters) {
    iconv_t cd = iconv_open(conv.iconvName, "UTF-32LE");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << conv.iconvName;
    int differences = 0;
    // Stops after ten differences per encoding, so one wrong table does not flood the log with
    // over a million code points.
    for (char32_t c = 0; c <= 0x10FFFF && differences < 10; ++c) {
      // Surrogates are not characters and have no valid UTF-32 form.
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      std::string in = Utf32(c);
      char out[8];
      char* inp = in.data();
      char* outp = out;
      size_t inLeft = 4, outLeft = sizeof out;
      // Puts the descriptor back in its initial state, because it is reused for each code point,
      // including after a failed conversion.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      const bool ok = iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1);
      // glibc drops the tag characters without a trace; the host marks them as it marks any other.
      const bool dropped = ok && outLeft == sizeof out && c >= 0xE0000 && c <= 0xE007F;
      // The bytes written are the buffer size less what is left. A code point the encoding lacks
      // must become a question mark in the host's output.
      const std::string expected = ok && !dropped ? std::string(out, sizeof out - outLeft) : std::string("?");
      const std::string actual = ConvertText(in, kEncodingUTF32, conv.code).value();
      if (actual != expected) {
        // Counted by hand and reported without ending the test, so the loop goes on and
        // iconv_close is still reached.
        ++differences;
        ADD_FAILURE() << conv.iconvName << " U+" << std::hex << static_cast<uint32_t>(c) << ": host gives \"" << actual
                      << "\", iconv \"" << expected << "\"";
      }
    }
    iconv_close(cd);
  }
}

}  // namespace
}  // namespace qvzhost
