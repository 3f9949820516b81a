// ConvertUTF32ToUTF16 against hand-worked cases and the output bound.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "bridge/text_bridge.h"

namespace qvz {
namespace {

// The output has the largest size the converter may need, two units per input unit plus a
// terminator. The 0xAAAA filling makes a terminator that was never written show up, and the
// returned length leaves the terminator out. For empty input the length is 0 and the terminator
// stands at index 0.
std::vector<std::uint16_t> Convert(const std::vector<std::uint32_t>& input) {
  std::vector<std::uint16_t> output(2 * input.size() + 1, 0xAAAA);
  // The count is in units here, unlike the byte count of REALBuildUnicodeString.
  const std::int64_t n = ConvertUTF32ToUTF16(input.data(), static_cast<std::int64_t>(input.size()), output.data());
  EXPECT_EQ(output[static_cast<std::size_t>(n)], 0) << "terminator";
  output.resize(static_cast<std::size_t>(n));
  return output;
}

// Worked pair: 0x1F600 - 0x10000 = 0xF600; its upper bits 0x3D give 0xD83D and its low ten bits
// 0x200 give 0xDE00. Surrogate values are dropped singly, so 0xDBFF followed by 0xDC00 is not
// joined into one character.
TEST(ConvertUTF32ToUTF16, MapsEachRangeOfUnits) {
  const struct {
    std::vector<std::uint32_t> in;
    std::vector<std::uint16_t> out;
  } cases[] = {
      {{}, {}},
      {{'A', 'z', 0x7F}, {'A', 'z', 0x7F}},
      {{0x0, 'b'}, {0x0, 'b'}},  // a 0 unit is copied like any other
      {{0xD7FF, 0xE000, 0xFFFF}, {0xD7FF, 0xE000, 0xFFFF}},
      {{0xD800, 0xDBFF, 0xDC00, 0xDFFF}, {}},  // surrogate values vanish
      {{'a', 0xDC00, 'b'}, {'a', 'b'}},
      {{0x10000}, {0xD800, 0xDC00}},
      {{0x1F600}, {0xD83D, 0xDE00}},
      {{0x10FFFF}, {0xDBFF, 0xDFFF}},
      {{0x110000, 0xFFFFFFFF, 0x7FFFFFFF}, {0xFFFD, 0xFFFD, 0xFFFD}},
      {{0x41F, 0x4E2D, 0x10437}, {0x41F, 0x4E2D, 0xD801, 0xDC37}},
  };
  for (const auto& c : cases) EXPECT_EQ(Convert(c.in), c.out);
}

// Texts of plain units with one other value at each place, for lengths across several
// blocks of eight and a run of 128: the value converts alike wherever it stands.
TEST(ConvertUTF32ToUTF16, ConvertsAValueAlikeAtEveryPlaceOfTheText) {
  const struct {
    std::uint32_t value;
    std::vector<std::uint16_t> out;
  } values[] = {
      {0xD7FF, {0xD7FF}},           {0xD800, {}},         {0xDFFF, {}},
      {0xE000, {0xE000}},           {0xFFFF, {0xFFFF}},   {0x10000, {0xD800, 0xDC00}},
      {0x10FFFF, {0xDBFF, 0xDFFF}}, {0x110000, {0xFFFD}}, {0xFFFFFFFF, {0xFFFD}},
  };
  for (const auto& v : values) {
    for (std::size_t length = 1; length <= 140; ++length) {
      for (std::size_t place = 0; place < length; ++place) {
        std::vector<std::uint32_t> input;
        std::vector<std::uint16_t> expected;
        for (std::size_t k = 0; k < length; ++k) {
          if (k == place) {
            input.push_back(v.value);
            // The odd value may add no unit, one or two, which shifts everything after it.
            expected.insert(expected.end(), v.out.begin(), v.out.end());
          } else {
            // Neighbours alternate between ASCII letters and values from 0x4E01 up; each takes
            // exactly one output unit.
            const auto plain = static_cast<std::uint16_t>(k % 2 == 0 ? 'a' + k % 26 : 0x4E00 + k);
            input.push_back(plain);
            expected.push_back(plain);
          }
        }
        ASSERT_EQ(Convert(input), expected) << std::hex << v.value << std::dec << " at " << place << " of " << length;
      }
    }
  }
}

TEST(ConvertUTF32ToUTF16, NeverWritesMoreThanTwoUnitsPerInputPlusTerminator) {
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::uint32_t> input(static_cast<std::size_t>(random() % 300));
    // About a quarter are arbitrary 32-bit values; the others lie in 0x10000 to 0x10FFFF and need
    // two units each, pushing the output towards its bound.
    for (auto& unit : input) unit = (random() % 4 == 0) ? random() : 0x10000 + random() % 0x100000;
    // The 8 extra units lie beyond the allowed output and catch an overrun.
    std::vector<std::uint16_t> output(2 * input.size() + 1 + 8, 0xAAAA);
    const std::int64_t n = ConvertUTF32ToUTF16(input.data(), static_cast<std::int64_t>(input.size()), output.data());
    ASSERT_LE(n, static_cast<std::int64_t>(2 * input.size()));
    // Index n holds the terminator; everything after it must be untouched, even inside the allowed
    // space, so writing ahead and returning a shorter length fails.
    for (std::size_t i = static_cast<std::size_t>(n) + 1; i < output.size(); ++i) ASSERT_EQ(output[i], 0xAAAA);
  }
}

TEST(ConvertUTF32ToUTF16, ReadsUnalignedInput) {
  const std::uint32_t units[] = {'Q', 0x1F600};
  // The buffer is aligned to 8, so bytes + 1 is certain to be misaligned for 32-bit reads.
  alignas(8) unsigned char bytes[1 + sizeof units];
  std::memcpy(bytes + 1, units, sizeof units);
  // Two input units need at most 2 * 2 + 1 = 5 places; here 'Q' takes one and the pair two, hence
  // the length 3.
  std::uint16_t output[5];
  ASSERT_EQ(ConvertUTF32ToUTF16(bytes + 1, 2, output), 3);
  EXPECT_EQ(output[0], 'Q');
  EXPECT_EQ(output[1], 0xD83D);
  EXPECT_EQ(output[2], 0xDE00);
}

}  // namespace
}  // namespace qvz
