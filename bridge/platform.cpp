#include "bridge/platform.h"

#include <atomic>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include <cstdlib>
#endif

namespace qvz::platform {
namespace {

std::atomic<ZeroedAllocator> TestAllocator{nullptr};

}  // namespace

#ifdef _WIN32

void WriteDebuggerLine(const char* line) noexcept { OutputDebugStringA(line); }

static void* SystemAllocateZeroed(std::size_t size) noexcept { return GlobalAlloc(GPTR, size); }

void ReleaseZeroed(void* block) noexcept {
  if (block != nullptr) GlobalFree(block);
}

#else

// Standard error, one write per line so concurrent writers never interleave.
void WriteDebuggerLine(const char* line) noexcept {
  char buffer[4097];
  std::size_t length = strnlen(line, sizeof buffer - 1);
  std::memcpy(buffer, line, length);
  buffer[length] = '\n';
  [[maybe_unused]] ssize_t written = write(STDERR_FILENO, buffer, length + 1);
}

static void* SystemAllocateZeroed(std::size_t size) noexcept { return std::calloc(1, size); }

void ReleaseZeroed(void* block) noexcept { std::free(block); }

#endif

void* AllocateZeroed(std::size_t size) noexcept {
  if (ZeroedAllocator allocator = TestAllocator.load(std::memory_order_relaxed)) return allocator(size);
  return SystemAllocateZeroed(size);
}

void SetZeroedAllocatorForTesting(ZeroedAllocator allocator) noexcept {
  TestAllocator.store(allocator, std::memory_order_relaxed);
}

}  // namespace qvz::platform
