/*
 * Gives the plugin debugger line output and zero-filled memory, with one implementation for
 * Windows and one for the other systems, chosen at compile time. AllocateZeroed and ReleaseZeroed
 * each read their own test pointer on every call and use the system's routine when it is null. A
 * block is therefore released by whatever is installed at that moment, so change the pair while no
 * block is outstanding.
 */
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

std::atomic<void* (*)(std::size_t)> TestAllocate{nullptr};
std::atomic<void (*)(void*)> TestRelease{nullptr};

}  // namespace

#ifdef _WIN32

void WriteDebuggerLine(const char* line) noexcept { OutputDebugStringA(line); }

static void* SystemAllocateZeroed(std::size_t size) noexcept { return GlobalAlloc(GPTR, size); }

static void SystemReleaseZeroed(void* block) noexcept {
  // Makes a null block a no-op, as std::free does on the other systems.
  if (block != nullptr) GlobalFree(block);
}

#else

// Standard error, one write per line so concurrent writers never interleave.
void WriteDebuggerLine(const char* line) noexcept {
  // Room for 4096 text bytes and the line end: a line of 5000 bytes is cut to its first 4096.
  char buffer[4097];
  std::size_t length = strnlen(line, sizeof buffer - 1);
  std::memcpy(buffer, line, length);
  buffer[length] = '\n';
  [[maybe_unused]] ssize_t written = write(STDERR_FILENO, buffer, length + 1);
}

static void* SystemAllocateZeroed(std::size_t size) noexcept { return std::calloc(1, size); }

static void SystemReleaseZeroed(void* block) noexcept { std::free(block); }

#endif

void* AllocateZeroed(std::size_t size) noexcept {
  if (auto allocate = TestAllocate.load(std::memory_order_relaxed)) return allocate(size);
  return SystemAllocateZeroed(size);
}

void ReleaseZeroed(void* block) noexcept {
  if (auto release = TestRelease.load(std::memory_order_relaxed)) {
    release(block);
  } else {
    SystemReleaseZeroed(block);
  }
}

void SetZeroedAllocatorForTesting(ZeroedAllocator allocator) noexcept {
  TestAllocate.store(allocator.allocate, std::memory_order_relaxed);
  TestRelease.store(allocator.release, std::memory_order_relaxed);
}

}  // namespace qvz::platform
