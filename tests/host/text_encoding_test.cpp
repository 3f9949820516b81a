// The host's 8-bit encodings: MacRoman and Windows Latin-1 from its own tables.
#include "host/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace qvzhost {
namespace {

std::string Utf8(std::string_view bytes, uint32_t from) { return ConvertText(bytes, from, kEncodingUTF8).value(); }
std::string From8(std::string_view utf8, uint32_t to) { return ConvertText(utf8, kEncodingUTF8, to).value(); }

TEST(EightBitEncodings, KnownCharacters) {
  struct Case {
    uint32_t encoding;
    std::string byte, utf8;
  };
  const Case cases[] = {
      {kEncodingMacRoman, "\x80", "\xC3\x84"},           // Ä
      {kEncodingMacRoman, "\xA5", "\xE2\x80\xA2"},       // •
      {kEncodingMacRoman, "\xDB", "\xE2\x82\xAC"},       // €
      {kEncodingMacRoman, "\xDE", "\xEF\xAC\x81"},       // ﬁ
      {kEncodingMacRoman, "\xFF", "\xCB\x87"},           // ˇ
      {kEncodingWindowsLatin1, "\x80", "\xE2\x82\xAC"},  // €
      {kEncodingWindowsLatin1, "\x8A", "\xC5\xA0"},      // Š
      {kEncodingWindowsLatin1, "\x9F", "\xC5\xB8"},      // Ÿ
      {kEncodingWindowsLatin1, "\xA0", "\xC2\xA0"},      // no-break space
      {kEncodingWindowsLatin1, "\xE9", "\xC3\xA9"},      // é
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(EncodingName(c.encoding) + " byte " + std::to_string(static_cast<unsigned char>(c.byte[0])));
    EXPECT_EQ(Utf8(c.byte, c.encoding), c.utf8);
    EXPECT_EQ(From8(c.utf8, c.encoding), c.byte);
  }
}

TEST(EightBitEncodings, UndefinedWindowsLatin1BytesBecomeReplacements) {
  for (const char byte : {'\x81', '\x8D', '\x8F', '\x90', '\x9D'}) {
    EXPECT_EQ(Utf8(std::string(1, byte), kEncodingWindowsLatin1), "\xEF\xBF\xBD")
        << static_cast<int>(static_cast<unsigned char>(byte));
  }
}

TEST(EightBitEncodings, CharactersOutsideTheEncodingBecomeQuestionMarks) {
  for (const uint32_t encoding : {kEncodingMacRoman, kEncodingWindowsLatin1}) {
    // U+0100, U+FFFD, U+1F600 and a Latin-1 letter only one of the two holds
    EXPECT_EQ(From8("\xC4\x80|\xEF\xBF\xBD|\xF0\x9F\x98\x80", encoding), "?|?|?") << EncodingName(encoding);
  }
  EXPECT_EQ(From8("\xC3\x90", kEncodingMacRoman), "?");  // Ð: none in MacRoman
  EXPECT_EQ(From8("\xC3\x90", kEncodingWindowsLatin1), "\xD0");
}

// Every defined byte maps to a character that maps back to it; no two bytes share one.
TEST(EightBitEncodings, EveryByteRoundTrips) {
  for (const uint32_t encoding : {kEncodingMacRoman, kEncodingWindowsLatin1}) {
    int defined = 0;
    for (int b = 0; b < 256; ++b) {
      const std::string byte(1, static_cast<char>(b));
      const std::string utf8 = Utf8(byte, encoding);
      if (utf8 == "\xEF\xBF\xBD") continue;
      ++defined;
      EXPECT_EQ(From8(utf8, encoding), byte) << EncodingName(encoding) << " byte " << b;
    }
    EXPECT_EQ(defined, encoding == kEncodingMacRoman ? 256 : 251) << EncodingName(encoding);
  }
}

}  // namespace
}  // namespace qvzhost
