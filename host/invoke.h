// Calls a plugin routine with argument and result types chosen at run time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qvzhost {

enum class ArgKind : uint8_t { Int64, Pointer, Double, Bool };
enum class ResultKind : uint8_t { Void, Int64, Pointer, Double, Bool };

struct Arg {
  ArgKind kind = ArgKind::Int64;
  int64_t integer = 0;
  void* pointer = nullptr;
  double real = 0.0;
  bool boolean = false;
};

struct RawResult {
  int64_t integer = 0;
  void* pointer = nullptr;
  double real = 0.0;
  bool boolean = false;
};

inline constexpr size_t kMaxInvokeArgs = 6;

// Calls `routine` as a C function taking `args` (at most kMaxInvokeArgs) and giving `result`.
RawResult Invoke(uintptr_t routine, ResultKind result, std::span<const Arg> args);

}  // namespace qvzhost
