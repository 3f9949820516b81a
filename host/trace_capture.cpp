#include "host/trace_capture.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

namespace qvzhost {

TraceCapture::~TraceCapture() {
  while (depth_ > 0) End();
}

void TraceCapture::Begin() {
  if (depth_++ > 0) return;
  std::fflush(stderr);
  captureFd_ = memfd_create("qvz-trace", MFD_CLOEXEC);
  if (captureFd_ < 0) return;
  savedFd_ = dup(2);
  if (savedFd_ < 0 || dup2(captureFd_, 2) < 0) {
    close(captureFd_);
    captureFd_ = -1;
  }
}

std::vector<std::string> TraceCapture::End() {
  std::vector<std::string> lines;
  if (depth_ == 0 || --depth_ > 0) return lines;
  if (captureFd_ < 0) return lines;
  std::fflush(stderr);
  dup2(savedFd_, 2);
  close(savedFd_);
  savedFd_ = -1;
  std::string text;
  char buffer[4096];
  lseek(captureFd_, 0, SEEK_SET);
  for (ssize_t n; (n = read(captureFd_, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(captureFd_);
  captureFd_ = -1;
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

}  // namespace qvzhost
