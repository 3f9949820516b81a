/*
 * Replaces the heap, format and write functions for the whole program, so a test can see what the
 * code under test asks of them. The wrappers share one switch, `Armed`: while it is set they
 * update `Counts`, and in either state they pass the request to glibc, except for a calloc told to
 * fail and a captured error write. A test calls `Arm`, runs the code, takes the totals from
 * `Disarm` and may then read `CapturedError`. The state is plain globals without locks, so the
 * counted stretch belongs on one thread.
 */
#include "tests/allocation/counting_allocator.h"

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

extern "C" {
// glibc's own entry points to its allocator. The wrappers must use these, since calling malloc or
// free by name would come straight back here.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

namespace qvztest {
namespace {

bool Armed = false;
bool FailCalloc = false;
HeapCounts Counts;
// Static storage, so capturing an error message makes no heap call that would disturb the counts.
char Captured[1 << 16];
std::size_t CapturedLength = 0;

using VsnprintfFunction = int (*)(char*, std::size_t, const char*, va_list);
VsnprintfFunction RealVsnprintf() {
  // RTLD_NEXT finds the definition after this one in the search order; a plain call to vsnprintf
  // would recurse. dlsym may itself allocate, so the result is kept after the first lookup.
  static const auto real = reinterpret_cast<VsnprintfFunction>(dlsym(RTLD_NEXT, "vsnprintf"));
  return real;
}
// The fortified form a hardened build calls instead (glibc's __vsnprintf_chk).
using VsnprintfChkFunction = int (*)(char*, std::size_t, int, std::size_t, const char*, va_list);
VsnprintfChkFunction RealVsnprintfChk() {
  static const auto real = reinterpret_cast<VsnprintfChkFunction>(dlsym(RTLD_NEXT, "__vsnprintf_chk"));
  return real;
}
// Resolved before any test arms the counters.
[[maybe_unused]] const VsnprintfFunction Resolved = RealVsnprintf();
[[maybe_unused]] const VsnprintfChkFunction ResolvedChk = RealVsnprintfChk();

// Shared by free and operator delete. Freeing null does nothing, so it is not counted. `lastFree`
// is for comparing addresses: the block is released right after.
void CountFree(void* block) {
  if (Armed && block != nullptr) {
    ++Counts.frees;
    Counts.lastFree = block;
  }
}

}  // namespace

// `Armed` is set last, once the totals and the captured length are back to zero.
void Arm(bool failCalloc) noexcept {
  Counts = {};
  CapturedLength = 0;
  FailCalloc = failCalloc;
  Armed = true;
}

// Returns a copy. The captured text stays readable until the next `Arm`.
HeapCounts Disarm() noexcept {
  Armed = false;
  FailCalloc = false;
  return Counts;
}

// The view points into the static buffer and has no terminating null; captures after the next
// `Arm` overwrite it.
std::string_view CapturedError() noexcept { return {Captured, CapturedLength}; }

}  // namespace qvztest

using qvztest::Armed;
using qvztest::Counts;

extern "C" {

void* malloc(std::size_t size) {
  if (Armed) ++Counts.mallocs;
  return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
  if (Armed) {
    ++Counts.callocs;
    // The product wraps on overflow, while glibc receives both factors and makes its own overflow
    // check.
    Counts.lastCallocSize = count * size;
    // A refused calloc is still counted, and `lastCalloc` becomes null like the result.
    if (qvztest::FailCalloc) return Counts.lastCalloc = nullptr;
    return Counts.lastCalloc = __libc_calloc(count, size);
  }
  return __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size) {
  // Counts as one allocation even when the block is resized in place; the old block is not added
  // to `frees`.
  if (Armed) ++Counts.mallocs;
  return __libc_realloc(block, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  if (Armed) ++Counts.mallocs;
  return __libc_memalign(alignment, size);
}

void* memalign(std::size_t alignment, std::size_t size) {
  if (Armed) ++Counts.mallocs;
  return __libc_memalign(alignment, size);
}

int posix_memalign(void** block, std::size_t alignment, std::size_t size) {
  if (Armed) ++Counts.mallocs;
  *block = __libc_memalign(alignment, size);
  // posix_memalign reports failure through its result, not through errno.
  return *block != nullptr ? 0 : 12;  // ENOMEM
}

void free(void* block) {
  qvztest::CountFree(block);
  __libc_free(block);
}

int vsnprintf(char* buffer, std::size_t size, const char* format, va_list arguments) {
  if (Armed) ++Counts.formats;
  return qvztest::RealVsnprintf()(buffer, size, format, arguments);
}

int snprintf(char* buffer, std::size_t size, const char* format, ...) {
  if (Armed) ++Counts.formats;
  va_list arguments;
  va_start(arguments, format);
  // Goes to the real vsnprintf rather than the wrapper above, so one snprintf counts once.
  const int written = qvztest::RealVsnprintf()(buffer, size, format, arguments);
  va_end(arguments);
  return written;
}

int __vsnprintf_chk(char* buffer, std::size_t size, int flag, std::size_t room, const char* format, va_list arguments) {
  if (Armed) ++Counts.formats;
  return qvztest::RealVsnprintfChk()(buffer, size, flag, room, format, arguments);
}

int __snprintf_chk(char* buffer, std::size_t size, int flag, std::size_t room, const char* format, ...) {
  if (Armed) ++Counts.formats;
  va_list arguments;
  va_start(arguments, format);
  const int written = qvztest::RealVsnprintfChk()(buffer, size, flag, room, format, arguments);
  va_end(arguments);
  return written;
}

ssize_t write(int fd, const void* bytes, std::size_t count) {
  if (Armed && fd == STDERR_FILENO) {
    ++Counts.errorWrites;
    const std::size_t room = sizeof qvztest::Captured - qvztest::CapturedLength;
    // Text beyond the buffer is dropped: with 65530 of 65536 bytes used, a write of 10 keeps 6.
    const std::size_t kept = count < room ? count : room;
    std::memcpy(qvztest::Captured + qvztest::CapturedLength, bytes, kept);
    qvztest::CapturedLength += kept;
    // Claims the full count even when text was dropped, so the caller sees no short write to
    // retry.
    return static_cast<ssize_t>(count);
  }
  // The raw system call, because the name write means this function here. It sets errno and gives
  // -1 on failure, as write does.
  return syscall(SYS_write, fd, bytes, count);
}

}  // extern "C"

namespace {

void* CountedNew(std::size_t size) {
  if (Armed) ++Counts.news;
  // operator new must give a non-null pointer even for size 0, where malloc may give null, so at
  // least one byte is asked for. Going to glibc directly keeps a new out of `mallocs`, which
  // `Allocations` would otherwise add twice.
  void* block = __libc_malloc(size != 0 ? size : 1);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void* CountedNew(std::size_t size, std::align_val_t alignment) {
  if (Armed) ++Counts.news;
  void* block = __libc_memalign(static_cast<std::size_t>(alignment), size != 0 ? size : 1);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

// `__libc_free` takes blocks from both `__libc_malloc` and `__libc_memalign`, so one function
// serves the plain, sized and aligned deletes, and the size and alignment arguments can be
// ignored.
void CountedDelete(void* block) noexcept {
  qvztest::CountFree(block);
  __libc_free(block);
}

}  // namespace

void* operator new(std::size_t size) { return CountedNew(size); }
void* operator new[](std::size_t size) { return CountedNew(size); }
// Counts like the throwing form, then turns its exception into the null that nothrow callers
// expect.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return CountedNew(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return CountedNew(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t alignment) { return CountedNew(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return CountedNew(size, alignment); }
void operator delete(void* block) noexcept { CountedDelete(block); }
void operator delete[](void* block) noexcept { CountedDelete(block); }
void operator delete(void* block, std::size_t) noexcept { CountedDelete(block); }
void operator delete[](void* block, std::size_t) noexcept { CountedDelete(block); }
void operator delete(void* block, std::align_val_t) noexcept { CountedDelete(block); }
void operator delete[](void* block, std::align_val_t) noexcept { CountedDelete(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { CountedDelete(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { CountedDelete(block); }
