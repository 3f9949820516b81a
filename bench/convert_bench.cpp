// UTF-32 to UTF-16: the plugin's converter against ICU, glibc's iconv and a
// plain copy of the same bytes.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unicode/ustring.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/comparison.h"
#include "bridge/text_bridge.h"

namespace qvzbench {
namespace {

enum class Script { kASCII, kCyrillic, kCJK, kSupplementary };

struct Input {
  const char* name;
  Script script;
};

const Input Inputs[] = {
    {"ascii", Script::kASCII},
    {"cyrillic", Script::kCyrillic},
    {"cjk", Script::kCJK},
    {"supplementary30", Script::kSupplementary},
};

// The plugin converts only its own short texts: no host path reaches it with a long one.
const std::int64_t Sizes[] = {100, 1000};

// Deterministic text: the same for every converter and every run.
std::vector<char32_t> MakeText(Script script, std::int64_t units) {
  std::vector<char32_t> text(static_cast<std::size_t>(units));
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  // A linear congruential generator with wrapping 64-bit arithmetic and a fixed start. The result
  // is taken from the upper 31 bits, because the low bits of such a generator repeat after short
  // periods.
  auto next = [&state] {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::uint32_t>(state >> 33);
  };
  for (char32_t& c : text) {
    const std::uint32_t r = next();
    switch (script) {
      case Script::kASCII:
        // Gives 0x20 to 0x7E, the printable ASCII characters.
        c = 0x20 + r % 95;
        break;
      case Script::kCyrillic:  // words of Cyrillic letters between blanks
        // About one character in seven is a blank, the others are 0x0430 to 0x044F: 14 gives a
        // blank, 15 gives 0x043F.
        c = r % 7 == 0 ? U' ' : 0x0430 + r % 32;
        break;
      case Script::kCJK:
        // Ends at 0x9FFF, below the surrogates, so each character is valid and takes one UTF-16
        // unit.
        c = 0x4E00 + r % 0x5200;
        break;
      case Script::kSupplementary:  // 30 % above 0xFFFF, at random places
        // The upper range, 0x1F300 to 0x1F9FF, needs surrogate pairs: 0x1F300 becomes D83C DF00. A
        // text of 1000 characters thus yields about 1300 UTF-16 units.
        c = r % 10 < 3 ? 0x1F300 + r % 0x700 : 0x4E00 + r % 0x5200;
        break;
    }
  }
  return text;
}

struct Buffers {
  // A code point takes at most two UTF-16 units, and one more leaves room for the null that ICU
  // appends: 1000 code points get 2001 units.
  explicit Buffers(const Input& input, std::int64_t units)
      : text(MakeText(input.script, units)), out(static_cast<std::size_t>(2 * units + 1)) {}
  std::vector<char32_t> text;
  std::vector<std::uint16_t> out;
  std::int64_t Units() const { return static_cast<std::int64_t>(text.size()); }
};

// Counts input bytes, four per code point, for each converter alike. Output sizes vary with the
// script and would make the rates hard to compare.
void SetThroughput(benchmark::State& state, const Buffers& b) {
  state.SetBytesProcessed(state.iterations() * b.Units() * 4);
}

void Plugin(benchmark::State& state, Input input, std::int64_t units) {
  Buffers b(input, units);
  for (auto _ : state) {
    benchmark::DoNotOptimize(qvz::ConvertUTF32ToUTF16(b.text.data(), b.Units(), b.out.data()));
    benchmark::ClobberMemory();
  }
  SetThroughput(state, b);
}

void ICU(benchmark::State& state, Input input, std::int64_t units) {
  Buffers b(input, units);
  for (auto _ : state) {
    // Set anew in each pass, because ICU functions return at once when they are entered with a
    // failure code.
    UErrorCode error = U_ZERO_ERROR;
    std::int32_t length = 0;
    // The substitute 0xFFFD stands in for invalid code points, which MakeText never produces, so
    // the replacement path is not part of the timing.
    u_strFromUTF32WithSub(reinterpret_cast<UChar*>(b.out.data()), static_cast<std::int32_t>(b.out.size()), &length,
                          reinterpret_cast<const UChar32*>(b.text.data()), static_cast<std::int32_t>(b.Units()), 0xFFFD,
                          nullptr, &error);
    benchmark::DoNotOptimize(length);
    benchmark::ClobberMemory();
    if (U_FAILURE(error)) {
      state.SkipWithError(u_errorName(error));
      break;
    }
  }
  SetThroughput(state, b);
}

void Iconv(benchmark::State& state, Input input, std::int64_t units) {
  Buffers b(input, units);
  // The names with LE fix the byte order, so no byte order mark is written. The input is read as
  // it lies in memory, which presumes a little-endian machine.
  iconv_t cd = iconv_open("UTF-16LE", "UTF-32LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    state.SkipWithError("iconv_open(UTF-16LE, UTF-32LE) failed");
    return;
  }
  for (auto _ : state) {
    // iconv advances both pointers and lowers both counts, so all four start afresh in each pass.
    char* in = reinterpret_cast<char*>(b.text.data());
    char* out = reinterpret_cast<char*>(b.out.data());
    std::size_t inLeft = b.text.size() * 4;
    std::size_t outLeft = b.out.size() * 2;
    const std::size_t result = iconv(cd, &in, &inLeft, &out, &outLeft);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
    if (result == static_cast<std::size_t>(-1) || inLeft != 0) {
      state.SkipWithError("iconv stopped early");
      break;
    }
  }
  iconv_close(cd);
  SetThroughput(state, b);
}

void Copy(benchmark::State& state, Input input, std::int64_t units) {
  Buffers b(input, units);
  // Allocated before the loop, so only the copy is timed. It writes four bytes per code point,
  // where a conversion writes two or four.
  std::vector<char32_t> target(b.text.size());
  for (auto _ : state) {
    std::memcpy(target.data(), b.text.data(), b.text.size() * 4);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  SetThroughput(state, b);
}

// Builds names such as "utf32/icu/cjk/1000". Register uses the same string for the benchmark and
// its comparisons, so the two cannot drift apart.
std::string Name(const char* converter, const Input& input, std::int64_t units) {
  return std::string("utf32/") + converter + "/" + input.name + "/" + std::to_string(units);
}

int Register() {
  for (const Input& input : Inputs) {
    for (std::int64_t units : Sizes) {
      const std::string plugin = Name("plugin", input, units);
      const std::string icu = Name("icu", input, units);
      const std::string iconv = Name("iconv", input, units);
      const std::string copy = Name("memcpy", input, units);
      benchmark::RegisterBenchmark(plugin.c_str(), Plugin, input, units);
      benchmark::RegisterBenchmark(icu.c_str(), ICU, input, units);
      benchmark::RegisterBenchmark(iconv.c_str(), Iconv, input, units);
      benchmark::RegisterBenchmark(copy.c_str(), Copy, input, units);
      const std::string label = std::string(input.name) + ", " + std::to_string(units) + " units";
      // With kAtLeast the ratio is floor over subject: a target of 2.0 holds when ICU takes at
      // least twice the plugin's time.
      Compare("ConvertUTF32ToUTF16 against ICU u_strFromUTF32WithSub (speed-up)", label, plugin, icu, Goal::kAtLeast,
              2.0);
      Compare("ConvertUTF32ToUTF16 against glibc iconv UTF-32LE to UTF-16LE (speed-up)", label, plugin, iconv,
              Goal::kAtLeast, 3.0);
      Compare("ConvertUTF32ToUTF16 against memcpy of the input bytes", label, plugin, copy, Goal::kReport);
    }
  }
  return 0;
}

const int Registered = Register();

}  // namespace
}  // namespace qvzbench
