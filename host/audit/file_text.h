// The bytes of a file, read once and kept read-only for as long as something views them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace qvzhost::audit {

// The largest file read: lines are counted in 32 bits.
inline constexpr uint64_t kMaxTextSize = UINT32_MAX - 1;

// A descriptor of an open file or folder (POSIX), closed when let go.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.Take()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Descriptor();
  int Get() const { return fd_; }
  int Take() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

#ifndef _WIN32
// Opens `relative` (parts with one '/' between them, none "." or "..") below the folder `dir`
// (a descriptor, or AT_FDCWD for an absolute path) through no symbolic link: a link anywhere on the
// way fails (ELOOP or ENOTDIR), so what is opened is the file the path names. `flags` as for open.
// The descriptor, or -1 with errno set.
int OpenWithoutLinks(int dir, const char* relative, int flags);
// The same a part at a time, each folder opened with O_NOFOLLOW: where the system lacks openat2.
int OpenPartByPart(int dir, const char* relative, int flags);
#endif

class FileText {
 public:
  // Reads a regular file (its type checked on the descriptor, opened without waiting, so a FIFO
  // is refused), no larger than kMaxTextSize (checked before a byte is read). The file is mapped
  // where the system can (its pages come straight from the file cache) while fewer than 20,000
  // are, else read into memory: a project of any number of items stays within the system's
  // count of mappings. Throws InputError "cannot read FILE: why" or "FILE is larger than 4 GiB"
  // (or than `limit` bytes, in MiB).
  // A mapped file cut short in place while the audit reads it ends the process with SIGBUS, as
  // with any tool that maps its input (a file saved as a new file, as git and most editors do, is
  // safe); a copy costs a sixth of an audit.
  static std::shared_ptr<const FileText> Read(const std::string& path, uint64_t limit = kMaxTextSize);
#ifndef _WIN32
  // The same for a file opened already (read-only, without waiting), `path` its name for messages.
  // Closes `fd`.
  static std::shared_ptr<const FileText> Read(int fd, const std::string& path, uint64_t limit = kMaxTextSize);
#endif
  // Text already in memory.
  static std::shared_ptr<const FileText> Own(std::string text);

  std::string_view View() const { return view_; }

  FileText(const FileText&) = delete;
  FileText& operator=(const FileText&) = delete;
  ~FileText();

 private:
  FileText() = default;
  std::string_view view_;
  std::string owned_;
#ifndef _WIN32                      // Windows reads every file into owned_
  std::unique_ptr<char[]> buffer_;  // a file read into memory
  void* mapped_ = nullptr;
  size_t mappedSize_ = 0;
#endif
};

}  // namespace qvzhost::audit
