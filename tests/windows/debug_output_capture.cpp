/*
 * Debug-print exceptions raised on whichever thread become strings here, gathered by one capture
 * object at a time. The static handler has no object of its own, so Begin publishes `this` in
 * Collector before installing it, and End withdraws both before handing over the lines. Text is
 * converted outside the mutex, which guards only the list of lines.
 */
#include "debug_output_capture.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <cwchar>

namespace qvzwin {
namespace {

std::atomic<DebugOutputCapture*> Collector{nullptr};

// Text of `length` units including the terminator, cut at an earlier NUL.
std::string NarrowText(const char* text, ULONG_PTR length) {
  // Zero must leave here, since length - 1 below would wrap. "hello" arrives as 6, so at most 5
  // characters are scanned.
  if (text == nullptr || length == 0) return {};
  return std::string(text, strnlen(text, static_cast<size_t>(length - 1)));
}

std::string WideTextAsUtf8(const wchar_t* text, ULONG_PTR length) {
  if (text == nullptr || length == 0) return {};
  int units = static_cast<int>(wcsnlen(text, static_cast<size_t>(length - 1)));
  if (units == 0) return {};
  // The first call only measures. An explicit unit count keeps the terminator out of the byte
  // total, so the string is sized exactly.
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text, units, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, text, units, utf8.data(), bytes, nullptr, nullptr);
  return utf8;
}

}  // namespace

DebugOutputCapture::~DebugOutputCapture() {
  while (depth_ > 0) End();
}

void DebugOutputCapture::Begin() {
  if (depth_++ > 0) return;
  DebugOutputCapture* expected = nullptr;
  // Losing the claim leaves handler_ null while depth_ stays counted, so the matching End still
  // balances and returns nothing.
  if (!Collector.compare_exchange_strong(expected, this)) return;
  handler_ = AddVectoredExceptionHandler(1, &DebugOutputCapture::Handler);
  if (handler_ == nullptr) Collector.store(nullptr);
}

std::vector<std::string> DebugOutputCapture::End() {
  std::vector<std::string> lines;
  if (depth_ == 0 || --depth_ > 0) return lines;
  if (handler_ == nullptr) return lines;
  RemoveVectoredExceptionHandler(handler_);
  handler_ = nullptr;
  Collector.store(nullptr);
  std::lock_guard<std::mutex> lock(mutex_);
  lines.swap(lines_);
  return lines;
}

void DebugOutputCapture::Append(std::string line) {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.push_back(std::move(line));
}

long __stdcall DebugOutputCapture::Handler(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* record = info->ExceptionRecord;
  if (record->NumberParameters < 2) return EXCEPTION_CONTINUE_SEARCH;
  std::string line;
  if (record->ExceptionCode == kPrintException) {
    line = NarrowText(reinterpret_cast<const char*>(record->ExceptionInformation[1]), record->ExceptionInformation[0]);
  } else if (record->ExceptionCode == kPrintExceptionWide) {
    line = WideTextAsUtf8(reinterpret_cast<const wchar_t*>(record->ExceptionInformation[1]),
                          record->ExceptionInformation[0]);
  } else {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  DebugOutputCapture* collector = Collector.load();
  if (collector == nullptr) return EXCEPTION_CONTINUE_SEARCH;
  collector->Append(std::move(line));
  // Resuming ends the search, so handlers further down the chain don't see this exception.
  return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace qvzwin
