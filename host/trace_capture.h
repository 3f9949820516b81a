// Captures the plugin's trace output around each call into the plugin.
//
// Linux: the plugin writes trace lines to standard error; the capture points fd 2 at an
// anonymous file for the duration of the call.
//
// Windows: the plugin writes each line with OutputDebugStringA, which raises
// DBG_PRINTEXCEPTION_C (Windows and Wine alike, for every call). A vectored exception
// handler, first in the chain, copies the text and resumes execution, so the call returns
// as if a debugger had taken the line. OutputDebugStringW on Windows 10 and later raises
// DBG_PRINTEXCEPTION_WIDE_C first; that line is kept as UTF-8 and resumed too, so each call
// yields exactly one line. One capture collects at a time in the process; a Begin while
// another object is collecting collects nothing.
//
// Captures nest: only the outermost Begin/End pair collects.
//
// A hold (Hold/Release, nesting) spares the set-up around each call of a series: Linux keeps fd 2
// on the capture file from the first Begin until the hold is released, and tells the calls' lines
// apart by the file's size at each Begin and End; what is written between calls is passed on to
// standard error at the next Begin or at the release. Windows keeps the handler in the chain; it
// takes lines only during a call, as without a hold.
#pragma once

#include <string>
#include <vector>

#ifdef _WIN32
#include <mutex>

struct _EXCEPTION_POINTERS;
#else
#include <sys/types.h>
#endif

namespace qvzhost {

class TraceCapture {
 public:
  TraceCapture() = default;
  ~TraceCapture();
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  void Begin();
  // Ends the capture begun last; returns the lines written since the outermost Begin, in the
  // order written, without their line ends (Linux: a last line without '\n' is kept as it is;
  // Windows: each debugger string is one line, exactly as passed). Inner Ends return nothing.
  std::vector<std::string> End();

  void Hold();
  void Release();

#ifdef _WIN32
  // DBG_PRINTEXCEPTION_C and DBG_PRINTEXCEPTION_WIDE_C.
  static constexpr unsigned long kPrintException = 0x40010006UL;
  static constexpr unsigned long kPrintExceptionWide = 0x4001000AUL;
#endif

 private:
  int depth_ = 0;
  int holds_ = 0;
#ifdef _WIN32
  static long __stdcall Handler(::_EXCEPTION_POINTERS* info);
  void Append(std::string line);

  void* handler_ = nullptr;  // from AddVectoredExceptionHandler; null when not installed
  bool collecting_ = false;  // the outermost Begin made this object the collector
  std::mutex mutex_;
  std::vector<std::string> lines_;
#else
  void Restore();
  void PassOn(off_t from, off_t to, int fd);

  int savedFd_ = -1;  // standard error while fd 2 is on the capture file
  int captureFd_ = -1;
  off_t passed_ = 0;  // held: the size up to which the file is collected or passed on
  off_t start_ = 0;   // held: the size at the outermost Begin
#endif
};

}  // namespace qvzhost
