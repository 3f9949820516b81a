// Collects the lines a Windows process writes with OutputDebugStringA (and
// OutputDebugStringW) while a capture is open, without a debugger attached.
//
// OutputDebugStringA raises DBG_PRINTEXCEPTION_C (Windows and Wine alike, for
// every call); a vectored exception handler, the first in the chain, copies
// the text and resumes execution, so the call returns as if a debugger had
// taken the line. OutputDebugStringW on Windows 10 and later raises
// DBG_PRINTEXCEPTION_WIDE_C first; that line is kept as UTF-8 and resumed too,
// so each call yields exactly one line.
//
// Same contract as the Linux trace capture: captures nest and only the
// outermost Begin/End pair collects. One capture collects at a time in the
// process; a Begin while another object is collecting collects nothing.
#pragma once

#include <mutex>
#include <string>
#include <vector>

struct _EXCEPTION_POINTERS;

namespace qvzwin {

class DebugOutputCapture {
 public:
  DebugOutputCapture() = default;
  ~DebugOutputCapture();
  DebugOutputCapture(const DebugOutputCapture&) = delete;
  DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

  void Begin();
  // Ends the capture begun last; returns the lines written since the outermost
  // Begin, in the order written, each exactly as passed (no line ends added).
  // Inner Ends return nothing.
  std::vector<std::string> End();

  // DBG_PRINTEXCEPTION_C and DBG_PRINTEXCEPTION_WIDE_C.
  static constexpr unsigned long kPrintException = 0x40010006UL;
  static constexpr unsigned long kPrintExceptionWide = 0x4001000AUL;

 private:
  static long __stdcall Handler(::_EXCEPTION_POINTERS* info);
  void Append(std::string line);

  int depth_ = 0;
  void* handler_ = nullptr;  // from AddVectoredExceptionHandler; null when not collecting
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace qvzwin
