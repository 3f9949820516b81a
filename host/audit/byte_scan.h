// Scans over an item's text sixteen bytes at a time (the compiler's vector extension: SSE2 on
// x86-64, NEON on arm64).
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qvzhost::audit::bytes {

typedef unsigned char Block __attribute__((vector_size(16)));

inline Block Load(const unsigned char* p) {
  Block b;
  std::memcpy(&b, p, sizeof b);
  return b;
}

// Bit i for each byte i of a comparison's result that is set.
template <typename V>
inline uint32_t Mask(V m) {
#if defined(__SSE2__)
  __m128i v;
  std::memcpy(&v, &m, sizeof v);
  return static_cast<uint32_t>(_mm_movemask_epi8(v));
#else
  uint64_t w[2];
  std::memcpy(w, &m, sizeof w);
  // The high bit of each byte, gathered into the top byte.
  constexpr uint64_t kHigh = 0x8080808080808080ull, kGather = 0x0002040810204081ull;
  return static_cast<uint32_t>(((w[0] & kHigh) * kGather) >> 56) |
         static_cast<uint32_t>(((w[1] & kHigh) * kGather) >> 56) << 8;
#endif
}

}  // namespace qvzhost::audit::bytes
