#include "host/trace_capture.h"

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#include <cstring>
#include <cwchar>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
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
  if (holds_ > 0) {
    holds_ = 1;
    Release();
  }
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
  if (handler_ == nullptr) handler_ = AddVectoredExceptionHandler(1, &TraceCapture::Handler);
  if (handler_ == nullptr) {
    Collector.store(nullptr);
    return;
  }
  collecting_ = true;
}

std::vector<std::string> TraceCapture::End() {
  std::vector<std::string> lines;
  if (depth_ == 0 || --depth_ > 0) return lines;
  if (!collecting_) return lines;
  collecting_ = false;
  if (holds_ == 0) {
    RemoveVectoredExceptionHandler(handler_);
    handler_ = nullptr;
  }
  Collector.store(nullptr);
  std::lock_guard<std::mutex> lock(mutex_);
  lines.swap(lines_);
  return lines;
}

void TraceCapture::Hold() { ++holds_; }

// A held handler without a collector passes every exception on, as if it were not there.
void TraceCapture::Release() {
  if (holds_ == 0 || --holds_ > 0 || depth_ > 0 || handler_ == nullptr) return;
  RemoveVectoredExceptionHandler(handler_);
  handler_ = nullptr;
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

namespace {

// A held capture file is emptied once it is this large and every byte of it is taken.
constexpr off_t kHeldFileLimit = off_t{1} << 20;

std::string ReadRange(int fd, off_t from, off_t to) {
  std::string text(static_cast<size_t>(to > from ? to - from : 0), '\0');
  size_t got = 0;
  for (ssize_t n;
       got < text.size() && (n = pread(fd, text.data() + got, text.size() - got, from + static_cast<off_t>(got))) > 0;)
    got += static_cast<size_t>(n);
  text.resize(got);
  return text;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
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

// The file appends whatever the offset of fd 2, so its size is where each call's lines begin.
int NewCaptureFile() {
  const int fd = memfd_create("qvz-trace", MFD_CLOEXEC);
  if (fd >= 0 && fcntl(fd, F_SETFL, O_APPEND) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

// One anonymous file serves every call: it is emptied after each, so a call costs four
// descriptor operations and a size check, and reading and emptying only when the plugin wrote. The file
// outlives the capture object as the spare for the next one. Held, fd 2 stays on the file and a
// call costs two size checks.
void TraceCapture::Begin() {
  if (depth_++ > 0) return;
  std::fflush(stderr);
  if (savedFd_ >= 0) {
    const off_t size = lseek(captureFd_, 0, SEEK_END);
    if (size >= 0) {
      PassOn(passed_, size, savedFd_);
      start_ = passed_ = size;
      return;
    }
    Restore();
    if (ftruncate(captureFd_, 0) != 0) {
      close(captureFd_);
      captureFd_ = -1;
    }
  }
  if (captureFd_ < 0) captureFd_ = SpareFile.exchange(-1);
  if (captureFd_ < 0) captureFd_ = NewCaptureFile();
  if (captureFd_ < 0) return;
  start_ = passed_ = 0;
  savedFd_ = dup(2);
  if (savedFd_ >= 0 && dup2(captureFd_, 2) < 0) {
    close(savedFd_);
    savedFd_ = -1;
  }
}

std::vector<std::string> TraceCapture::End() {
  if (depth_ == 0 || --depth_ > 0) return {};
  if (savedFd_ < 0) return {};
  std::fflush(stderr);
  if (holds_ > 0) {
    const off_t size = lseek(captureFd_, 0, SEEK_END);
    if (size >= 0) {
      std::string text = ReadRange(captureFd_, start_, size);
      passed_ = size;
      if (passed_ >= kHeldFileLimit && ftruncate(captureFd_, 0) == 0) passed_ = 0;
      return SplitLines(text);
    }
  }
  Restore();
  const off_t size = lseek(captureFd_, 0, SEEK_END);
  if (size <= 0) return {};
  std::string text = ReadRange(captureFd_, start_, size);
  if (ftruncate(captureFd_, 0) != 0) {
    close(captureFd_);  // a fresh file for the next call
    captureFd_ = -1;
  }
  return SplitLines(text);
}

void TraceCapture::Hold() { ++holds_; }

// Standard error comes back first, so that nothing written meanwhile is lost, then the rest of
// the file follows it.
void TraceCapture::Release() {
  if (holds_ == 0 || --holds_ > 0 || depth_ > 0 || savedFd_ < 0) return;
  std::fflush(stderr);
  Restore();
  PassOn(passed_, lseek(captureFd_, 0, SEEK_END), 2);
  if (ftruncate(captureFd_, 0) != 0) {
    close(captureFd_);
    captureFd_ = -1;
  }
}

void TraceCapture::Restore() {
  dup2(savedFd_, 2);
  close(savedFd_);
  savedFd_ = -1;
}

// Writes what others wrote to standard error between calls to `fd`, where it was going.
void TraceCapture::PassOn(off_t from, off_t to, int fd) {
  while (from < to) {
    const std::string chunk = ReadRange(captureFd_, from, std::min(to, from + (off_t{1} << 16)));
    if (chunk.empty()) return;
    for (size_t done = 0; done < chunk.size();) {
      const ssize_t n = write(fd, chunk.data() + done, chunk.size() - done);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
    from += static_cast<off_t>(chunk.size());
  }
}

#endif

}  // namespace qvzhost
