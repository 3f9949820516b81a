// Debug trace: one line per event, "QVZ Debug: " first, to the debugger output.
//
// Callers test Tracing() before building any argument, so a disabled trace
// costs one load per call site.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace qvz {

// Read and written from any thread the host uses.
extern std::atomic<bool> DebugEnabled;

inline bool Tracing() noexcept { return DebugEnabled.load(std::memory_order_relaxed); }

inline constexpr char kDebugPrefix[] = "QVZ Debug: ";
inline constexpr std::size_t kDebugLineSize = 4096;  // 4095 characters and the NUL

#if defined(__GNUC__)
#define QVZ_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#else
#define QVZ_PRINTF_FORMAT(f, a)
#endif

// Formats one line, cut at 4095 characters, and writes it.
void DebugLog(const char* format, ...) noexcept QVZ_PRINTF_FORMAT(1, 2);

void DebugLogText(const char* text) noexcept;
void DebugLogTextPair(const char* text, const char* detail) noexcept;
void DebugLogTextNumber(const char* text, std::uint32_t number) noexcept;

// Reads "QVZDEBUG": "1", "true" or "yes" in any letter case turn the trace on;
// any other value, and its absence, leave it as it is.
void PluginCommonInit() noexcept;

// Accessors of the hidden shared property Debugging, which switches the trace
// at run time.
bool DebuggingGetter() noexcept;
// The host passes its Boolean as one byte; any non-zero value is true.
void DebuggingSetter(std::uint8_t value) noexcept;

}  // namespace qvz
