// Captures the plugin's trace output around each call into the plugin.
// On Linux the plugin writes trace lines to standard error; the capture points fd 2 at an
// anonymous file for the duration of the call. Captures nest: only the outermost redirects.
#pragma once

#include <string>
#include <vector>

namespace qvzhost {

class TraceCapture {
 public:
  TraceCapture() = default;
  ~TraceCapture();
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  void Begin();
  // Ends the capture begun last; returns the lines written since the outermost Begin,
  // without their line ends (a last line without '\n' is kept as it is). Inner Ends return nothing.
  std::vector<std::string> End();

 private:
  int depth_ = 0;
  int savedFd_ = -1;
  int captureFd_ = -1;
};

}  // namespace qvzhost
