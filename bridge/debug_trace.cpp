/*
 * Formats trace lines in a stack buffer and hands them to the platform's debugger output, with one
 * relaxed atomic flag as the switch. Both the environment and the host's property set that flag.
 * The writers here do not test it, so callers must.
 */
#include "bridge/debug_trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bridge/platform.h"

namespace qvz {

std::atomic<bool> DebugEnabled{false};

namespace {

// ASCII comparison without regard to letter case; the locale plays no part.
bool EqualsIgnoringCase(const char* text, const char* lowerCase) noexcept {
  // Stops where the shorter text ends, so the last test passes only if both end together:
  // "yesterday" against "yes" stops at 't' and fails.
  for (; *text != '\0' && *lowerCase != '\0'; ++text, ++lowerCase) {
    const char c = (*text >= 'A' && *text <= 'Z') ? static_cast<char>(*text - 'A' + 'a') : *text;
    if (c != *lowerCase) return false;
  }
  return *text == *lowerCase;
}

bool IsTruthy(const char* value) noexcept {
  return EqualsIgnoringCase(value, "1") || EqualsIgnoringCase(value, "true") || EqualsIgnoringCase(value, "yes");
}

}  // namespace

void PluginCommonInit() noexcept {
  const char* value = std::getenv("QVZDEBUG");
  if (value != nullptr && IsTruthy(value)) DebugEnabled.store(true, std::memory_order_relaxed);
}

void DebugLog(const char* format, ...) noexcept {
  char line[kDebugLineSize];
  std::memset(line, 0, sizeof line);
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  platform::WriteDebuggerLine(line);
}

// The text goes in as an argument, not as the format, so a percent sign in it prints as it is.
void DebugLogText(const char* text) noexcept { DebugLog("%s%s", kDebugPrefix, text); }

void DebugLogTextPair(const char* text, const char* detail) noexcept {
  DebugLog("%s%s %s", kDebugPrefix, text, detail);
}

void DebugLogTextNumber(const char* text, std::uint32_t number) noexcept {
  DebugLog("%s%s %u", kDebugPrefix, text, static_cast<unsigned>(number));
}

bool DebuggingGetter() noexcept { return Tracing(); }

void DebuggingSetter(std::uint8_t value) noexcept { DebugEnabled.store(value != 0, std::memory_order_relaxed); }

}  // namespace qvz
