#include "host/report_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <streambuf>
#include <vector>
#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace qvzhost {

namespace {

#ifdef _WIN32
int OpenNew(const std::string& path) {
  return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
long WriteSome(int fd, const char* data, size_t size) {
  return _write(fd, data, static_cast<unsigned>(size < (1u << 30) ? size : (1u << 30)));
}
int CloseFile(int fd) { return _close(fd); }
// The kernel's call: the C runtime's _getpid is not in every msvcrt (Zig's for Windows on ARM lacks it).
int ProcessId() { return static_cast<int>(GetCurrentProcessId()); }
// Empty, or why the rename failed.
std::string Replace(const std::string& from, const std::string& to) {
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) return {};
  return "error " + std::to_string(GetLastError());
}
#else
int OpenNew(const std::string& path) { return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); }
long WriteSome(int fd, const char* data, size_t size) { return write(fd, data, size); }
int CloseFile(int fd) { return close(fd); }
int ProcessId() { return getpid(); }
std::string Replace(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0 ? std::string() : std::strerror(errno);
}
#endif

// Keeps the trailing separator, so a file name can be appended directly: "out/r.html" gives
// "out/", and "r.html" gives an empty string.
std::string Directory(const std::string& path) {
  const size_t slash = path.find_last_of(
#ifdef _WIN32
      "/\\:"
#else
      "/"
#endif
  );
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

// Writes in blocks to the descriptor; the first failed write is kept, and nothing is written after it.
class ReportFile::Buffer : public std::streambuf {
 public:
  explicit Buffer(int fd) : fd_(fd), block_(1 << 16) { setp(block_.data(), block_.data() + block_.size()); }
  ~Buffer() override { Close(); }

  // 0, or the errno of the first failure.
  int Finish() {
    Drain();
    // A close can report a late write error, but it must not hide an earlier one.
    if (fd_ >= 0 && CloseFile(fd_) != 0 && error_ == 0) error_ = errno;
    // Marks the descriptor as closed, so the Close in the destructor does not close it a second
    // time.
    fd_ = -1;
    return error_;
  }
  // Gives up what is still in the block: nothing is drained here, which suits an abandoned report.
  void Close() {
    if (fd_ >= 0) CloseFile(fd_);
    fd_ = -1;
  }

 protected:
  int_type overflow(int_type c) override {
    if (!Drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return Drain() ? 0 : -1; }

 private:
  // Loops because a write may take only part of the block. An interrupted write is retried, and
  // one that takes nothing counts as a full disk. The block is emptied even after a failure, so
  // later output has room and is dropped.
  bool Drain() {
    const char* at = pbase();
    while (error_ == 0 && at < pptr()) {
      const long n = WriteSome(fd_, at, static_cast<size_t>(pptr() - at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) error_ = n < 0 ? errno : ENOSPC;
      if (n > 0) at += n;
    }
    setp(block_.data(), block_.data() + block_.size());
    return error_ == 0;
  }

  int fd_;
  std::vector<char> block_;
  int error_ = 0;
};

std::unique_ptr<ReportFile> ReportFile::Create(const std::string& path, std::string& error) {
  // Renamed over a device, a FIFO or a folder, the report would take its place.
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) != S_IFREG) {
    error = "cannot write " + path + ": not a regular file (a report is written beside it, then renamed)";
    return nullptr;
  }
  static std::atomic<unsigned> serial{0};
  const size_t slash = Directory(path).size();
  // For "out/r.html" in process 412 the first name is "out/.r.html.partial-412-0". The same folder
  // keeps the rename within one file system, and the serial separates reports made by one process.
  const std::string temporary = Directory(path) + "." + path.substr(slash) + ".partial-" + std::to_string(ProcessId()) +
                                "-" + std::to_string(serial++);
  const int fd = OpenNew(temporary);
  if (fd < 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<ReportFile>(new ReportFile(path, temporary, fd));
}

ReportFile::ReportFile(std::string path, std::string temporary, int fd)
    : path_(std::move(path)),
      temporary_(std::move(temporary)),
      buffer_(std::make_unique<Buffer>(fd)),
      stream_(std::make_unique<std::ostream>(buffer_.get())) {}

ReportFile::~ReportFile() {
  if (committed_) return;
  buffer_->Close();
  std::remove(temporary_.c_str());
}

std::ostream& ReportFile::Stream() { return *stream_; }

bool ReportFile::Commit(std::string& error) {
  stream_->flush();
  // The flush result is not looked at, because Finish returns the error kept from any earlier
  // write.
  if (const int failed = buffer_->Finish()) {
    error = "cannot write " + path_ + ": " + std::strerror(failed);
    return false;
  }
  if (const std::string failed = Replace(temporary_, path_); !failed.empty()) {
    error = "cannot write " + path_ + ": " + failed;
    return false;
  }
  committed_ = true;
  return true;
}

}  // namespace qvzhost
