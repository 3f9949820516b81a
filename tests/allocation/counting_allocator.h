// Counts heap calls, format calls and standard-error writes while armed.
//
// The program defines malloc, calloc, realloc, free, the aligned allocators,
// operator new and delete, vsnprintf, snprintf (and the __vsnprintf_chk and
// __snprintf_chk a fortified build calls) and write; while armed each
// call is counted, and writes to standard error are captured instead of
// written. Nothing here allocates.
#pragma once

#include <cstddef>
#include <string_view>

namespace qvztest {

struct HeapCounts {
  long mallocs = 0;  // malloc, realloc, the aligned allocators
  long callocs = 0;
  long news = 0;
  long frees = 0;    // free and operator delete of non-null blocks
  long formats = 0;  // vsnprintf, snprintf and their fortified forms
  long errorWrites = 0;
  std::size_t lastCallocSize = 0;
  void* lastCalloc = nullptr;
  void* lastFree = nullptr;

  long Allocations() const { return mallocs + callocs + news; }
};

// Counting starts afresh; `failCalloc` makes every counted calloc give null.
void Arm(bool failCalloc = false) noexcept;
HeapCounts Disarm() noexcept;

// Standard error captured since the last Arm.
std::string_view CapturedError() noexcept;

}  // namespace qvztest
