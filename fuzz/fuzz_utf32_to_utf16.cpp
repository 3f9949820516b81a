// ConvertUTF32ToUTF16 on arbitrary 32-bit units against a reference built from the conversion
// table: BMP values as they are, surrogate values dropped, supplementary values as a high and a
// low surrogate, values above 0x10FFFF as U+FFFD; then a 0 unit. The output buffer holds exactly
// 2 * units + 1 units, so AddressSanitizer catches any write past the documented bound.
//
// Input: byte 0 picks the misalignment of the units (0 to 3 bytes); the rest are the units in
// machine order, trailing bytes ignored.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bridge/text_bridge.h"

namespace {

std::vector<std::uint16_t> Reference(const std::vector<std::uint32_t>& units) {
  std::vector<std::uint16_t> out;
  for (std::uint32_t c : units) {
    if (c <= 0xFFFF) {
      if (c < 0xD800 || c > 0xDFFF) out.push_back(static_cast<std::uint16_t>(c));
    } else if (c <= 0x10FFFF) {
      const std::uint32_t v = c - 0x10000;
      out.push_back(static_cast<std::uint16_t>(0xD800 | (v >> 10)));
      out.push_back(static_cast<std::uint16_t>(0xDC00 | (v & 0x3FF)));
    } else {
      out.push_back(0xFFFD);
    }
  }
  return out;
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_utf32_to_utf16: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t shift = data[0] & 3;
  const std::size_t unitCount = (size - 1) / 4;

  std::vector<std::uint32_t> units(unitCount);
  if (unitCount != 0) std::memcpy(units.data(), data + 1, unitCount * 4);

  // The units at an odd address: texts need not be aligned.
  std::vector<std::uint8_t> input(shift + unitCount * 4 + 1);
  if (unitCount != 0) std::memcpy(input.data() + shift, units.data(), unitCount * 4);

  // Exactly the documented room, on the heap so an overrun is caught; filled so that a missing
  // terminator shows.
  const std::size_t room = 2 * unitCount + 1;
  std::uint16_t* output = new std::uint16_t[room];
  for (std::size_t i = 0; i < room; ++i) output[i] = 0xA5A5;

  const std::int64_t written =
      qvz::ConvertUTF32ToUTF16(input.data() + shift, static_cast<std::int64_t>(unitCount), output);

  const std::vector<std::uint16_t> expected = Reference(units);
  if (written < 0 || static_cast<std::size_t>(written) > 2 * unitCount) Fail("count outside 0..2*units");
  if (static_cast<std::size_t>(written) != expected.size()) Fail("count differs from the reference");
  if (!expected.empty() && std::memcmp(output, expected.data(), expected.size() * sizeof(std::uint16_t)) != 0) {
    Fail("units differ from the reference");
  }
  if (output[written] != 0) Fail("no 0 unit after the last one written");
  for (std::size_t i = static_cast<std::size_t>(written) + 1; i < room; ++i) {
    if (output[i] != 0xA5A5) Fail("wrote past the terminator");
  }
  delete[] output;
  return 0;
}
