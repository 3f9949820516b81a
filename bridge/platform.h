// Everything that differs between Windows and the other systems.
#pragma once

#include <cstddef>
#include <memory>

// Marks the plugin's one export, `REALPluginMain`.
#ifdef _WIN32
#define QVZ_EXPORT extern "C" __declspec(dllexport)
#else
#define QVZ_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace qvz::platform {

// Hands one finished trace line to the debugger output (no line end in `line`).
void WriteDebuggerLine(const char* line) noexcept;

// A zero-filled block of `size` bytes, or null; released by ReleaseZeroed.
void* AllocateZeroed(std::size_t size) noexcept;
void ReleaseZeroed(void* block) noexcept;

// A block from AllocateZeroed, released when it goes out of scope.
struct ZeroedRelease {
  void operator()(void* block) const noexcept { ReleaseZeroed(block); }
};
using ZeroedBlock = std::unique_ptr<void, ZeroedRelease>;

// Test seam: replaces the pair behind AllocateZeroed and ReleaseZeroed; nulls
// restore the system's.
struct ZeroedAllocator {
  void* (*allocate)(std::size_t size);
  void (*release)(void* block);
};
void SetZeroedAllocatorForTesting(ZeroedAllocator allocator) noexcept;

}  // namespace qvz::platform
