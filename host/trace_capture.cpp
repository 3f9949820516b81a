#include "host/trace_capture.h"

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#include <cstring>
#include <cwchar>
#else
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#endif

namespace qvzhost {

#ifndef _WIN32
namespace {

// The file of a capture that ended, emptied, for the next capture object: a host per test or per
// input then opens no file of its own.
std::atomic<int> SpareFile{-1};

}  // namespace
#endif

TraceCapture::~TraceCapture() {
  while (depth_ > 0) End();
#ifndef _WIN32
  if (captureFd_ >= 0) {
    int none = -1;
    if (!SpareFile.compare_exchange_strong(none, captureFd_)) close(captureFd_);
  }
#endif
}

#ifdef _WIN32

namespace {

std::atomic<TraceCapture*> Collector{nullptr};

// Text of `length` units including the terminator, cut at an earlier NUL.
std::string NarrowText(const char* text, ULONG_PTR length) {
  if (text == nullptr || length == 0) return {};
  return std::string(text, strnlen(text, static_cast<size_t>(length - 1)));
}

std::string WideTextAsUtf8(const wchar_t* text, ULONG_PTR length) {
  if (text == nullptr || length == 0) return {};
  const int units = static_cast<int>(wcsnlen(text, static_cast<size_t>(length - 1)));
  if (units == 0) return {};
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, units, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, text, units, utf8.data(), bytes, nullptr, nullptr);
  return utf8;
}

}  // namespace

void TraceCapture::Begin() {
  if (depth_++ > 0) return;
  TraceCapture* expected = nullptr;
  if (!Collector.compare_exchange_strong(expected, this)) return;
  handler_ = AddVectoredExceptionHandler(1, &TraceCapture::Handler);
  if (handler_ == nullptr) Collector.store(nullptr);
}

std::vector<std::string> TraceCapture::End() {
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

void TraceCapture::Append(std::string line) {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.push_back(std::move(line));
}

long __stdcall TraceCapture::Handler(EXCEPTION_POINTERS* info) {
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
  TraceCapture* collector = Collector.load();
  if (collector == nullptr) return EXCEPTION_CONTINUE_SEARCH;
  collector->Append(std::move(line));
  return EXCEPTION_CONTINUE_EXECUTION;
}

#else

// One anonymous file serves every call: it is emptied after each, so a call costs four
// descriptor operations and a size check, and reading only when the plugin wrote. The file
// outlives the capture object as the spare for the next one.
void TraceCapture::Begin() {
  if (depth_++ > 0) return;
  std::fflush(stderr);
  if (captureFd_ < 0) captureFd_ = SpareFile.exchange(-1);
  if (captureFd_ < 0) captureFd_ = memfd_create("qvz-trace", MFD_CLOEXEC);
  if (captureFd_ < 0) return;
  savedFd_ = dup(2);
  if (savedFd_ >= 0 && dup2(captureFd_, 2) < 0) {
    close(savedFd_);
    savedFd_ = -1;
  }
}

std::vector<std::string> TraceCapture::End() {
  std::vector<std::string> lines;
  if (depth_ == 0 || --depth_ > 0) return lines;
  if (savedFd_ < 0) return lines;
  std::fflush(stderr);
  dup2(savedFd_, 2);
  close(savedFd_);
  savedFd_ = -1;
  struct stat st {};
  if (fstat(captureFd_, &st) != 0 || st.st_size <= 0) return lines;
  std::string text(static_cast<size_t>(st.st_size), '\0');
  size_t got = 0;
  for (ssize_t n;
       got < text.size() && (n = pread(captureFd_, text.data() + got, text.size() - got, static_cast<off_t>(got))) > 0;)
    got += static_cast<size_t>(n);
  text.resize(got);
  if (ftruncate(captureFd_, 0) != 0 || lseek(captureFd_, 0, SEEK_SET) != 0) {
    close(captureFd_);  // a fresh file for the next call
    captureFd_ = -1;
  }
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

#endif

}  // namespace qvzhost
