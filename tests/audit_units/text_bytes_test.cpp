// The one pass over an item's bytes (line starts, the first byte that is not UTF-8, the first NUL)
// gives what the separate searches give, on texts of every mix of line ends, NUL bytes, characters
// of one to four bytes and broken ones, each at every place against the sixteen-byte steps.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host/audit/xojo_source.h"

namespace qvzhost::audit {
namespace {

void ExpectSame(const std::string& text) {
  const TextBytes one = ReadTextBytes(text);
  const std::optional<Utf8Fault> fault = FindUtf8Fault(text);
  ASSERT_EQ(one.fault.has_value(), fault.has_value()) << testing::PrintToString(text);
  if (fault) {
    EXPECT_EQ(one.fault->offset, fault->offset) << testing::PrintToString(text);
    EXPECT_EQ(one.fault->line, fault->line) << testing::PrintToString(text);
    return;  // the line starts are not whole then
  }
  EXPECT_EQ(one.lineStarts, LineStarts(text)) << testing::PrintToString(text);
  const void* nul = text.empty() ? nullptr : std::memchr(text.data(), '\0', text.size());
  ASSERT_EQ(one.nul.has_value(), nul != nullptr) << testing::PrintToString(text);
  if (nul != nullptr) {
    EXPECT_EQ(*one.nul, static_cast<size_t>(static_cast<const char*>(nul) - text.data()));
  }
}

TEST(ReadTextBytes, AsTheSeparateSearches) {
  const std::vector<std::string> pieces = {
      "a",
      "Var x As Integer",
      " ",
      "\t",
      "\n",
      "\r",
      "\r\n",
      "\n\r",
      std::string(1, '\0'),
      "\xC3\xA9",          // é
      "\xE2\x82\xAC",      // €
      "\xF0\x9F\x98\x80",  // an emoji
      "\xFF",
      "\x80",
      "\xC0\xAF",          // no UTF-8: a byte that starts none, a lone continuation, overlong
      "\xE2\x82",          // cut short
      "\xED\xA0\x80",      // a surrogate
      "\xF4\x90\x80\x80",  // past U+10FFFF
      std::string(15, 'x'),
      std::string(16, 'y'),
      std::string(17, 'z')};
  std::mt19937 random(20270103);
  for (int round = 0; round < 60000; ++round) {
    std::string text = round % 7 == 0 ? "\xEF\xBB\xBF" : "";
    const int count = static_cast<int>(random() % 40);
    // Mostly good text, so that the cases without a fault, whose line starts are compared, are many.
    const bool clean = round % 3 != 0;
    for (int k = 0; k < count; ++k) {
      size_t piece = random() % pieces.size();
      while (clean && piece >= 12 && piece <= 17) piece = random() % pieces.size();
      text += pieces[piece];
    }
    ExpectSame(text);
    if (HasFatalFailure()) return;
  }
}

TEST(ReadTextBytes, EdgesOfTheText) {
  for (const std::string& text :
       {std::string(), std::string("\xEF\xBB\xBF"), std::string("\xEF\xBB\xBF\n"), std::string("\r"), std::string("\n"),
        std::string("no line end"), std::string(31, 'a') + "\r", std::string(32, 'a') + "\r\n",
        std::string(33, 'a') + std::string(1, '\0'),
        // More lines than the room made ahead for them: one a byte.
        std::string(1 << 20, '\n'), std::string(1 << 20, '\r') + "\xC3\xA9"})
    ExpectSame(text);
}

// Each line end, NUL and character at every offset against the steps of 16, 32 and 64
// bytes: a "\r" that ends a step with its "\n" in the next, a "\r" or "\n" that is the last byte.
TEST(ReadTextBytes, AtEveryOffsetOfTheSteps) {
  for (const std::string& mark :
       std::vector<std::string>{"\r\n", "\r", "\n", "\n\r", "\r\r", std::string(1, '\0'), "\xC3\xA9"})
    for (size_t before = 0; before < 100; ++before)
      for (size_t after : {0, 1, 15, 16, 31, 33, 70}) {
        ExpectSame(std::string(before, 'a') + mark + std::string(after, 'b'));
        ExpectSame(std::string(before, '\n') + mark + std::string(after, '\r'));
        if (HasFatalFailure()) return;
      }
}

// The characters counted eight bytes a step are the bytes that are no continuation byte, on
// texts of every mix of characters of one to four bytes, broken ones and lone continuations.
TEST(Utf8Characters, AsTheBytesOneByOne) {
  const std::vector<std::string> pieces = {
      "a",    " ",    "\t",   "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\x80",
      "\xBF", "\xC0", "\xFF", "\x7F",     "\x40",         std::string(9, 'q')};
  std::mt19937 random(20270103);
  for (int round = 0; round < 40000; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 30);
    for (int k = 0; k < count; ++k) text += pieces[random() % pieces.size()];
    uint32_t expected = 0;
    for (const char c : text) expected += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    ASSERT_EQ(Utf8Characters(text), expected) << testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace qvzhost::audit
