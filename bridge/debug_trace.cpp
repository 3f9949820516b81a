#include "bridge/debug_trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "bridge/platform.h"

namespace qvz {

std::atomic<bool> DebugEnabled{false};

void DebugLog(const char* format, ...) noexcept {
  char line[kDebugLineSize];
  std::memset(line, 0, sizeof line);
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  platform::WriteDebuggerLine(line);
}

void DebugLogText(const char* text) noexcept { DebugLog("%s%s", DebugPrefix, text); }

void DebugLogTextPair(const char* text, const char* detail) noexcept { DebugLog("%s%s %s", DebugPrefix, text, detail); }

void DebugLogTextNumber(const char* text, std::uint32_t number) noexcept {
  DebugLog("%s%s %u", DebugPrefix, text, static_cast<unsigned>(number));
}

bool DebuggingGetter() noexcept { return Tracing(); }

void DebuggingSetter(std::uint8_t value) noexcept { DebugEnabled.store(value != 0, std::memory_order_relaxed); }

}  // namespace qvz
