#include "host/audit/file_text.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/audit/xojo_source.h"
#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <linux/openat2.h>
#include <sys/syscall.h>
#endif
#endif

namespace qvzhost::audit {

namespace {

InputError CannotRead(const std::string& path, const char* why) {
  return InputError{"cannot read " + path + ": " + why};
}

InputError TooLarge(const std::string& path, uint64_t limit) {
  return InputError{path + " is larger than " +
                    (limit >= kMaxTextSize ? std::string("4 GiB") : std::to_string(limit >> 20) + " MiB")};
}

#ifndef _WIN32
// Files are mapped while fewer than this many are, then read into memory: a mapping for each of a
// project's items would run into the system's count of mappings (vm.max_map_count, 65,530 by
// default), which the rest of the process shares.
constexpr int kMostMapped = 20000;
std::atomic<int> mapped{0};
#endif

}  // namespace

Descriptor::~Descriptor() {
#ifndef _WIN32
  if (fd_ >= 0) close(fd_);
#endif
}

FileText::~FileText() {
#ifndef _WIN32
  if (mapped_ != nullptr) {
    munmap(mapped_, mappedSize_);
    mapped.fetch_sub(1);
  }
#endif
}

std::shared_ptr<const FileText> FileText::Own(std::string text) {
  std::shared_ptr<FileText> f(new FileText);
  f->owned_ = std::move(text);
  f->view_ = f->owned_;
  return f;
}

#ifndef _WIN32

namespace {

#ifdef SYS_openat2
std::atomic<bool> noOpenat2{false};  // the system (or an emulator, or a filter) lacks it
#endif

}  // namespace

int OpenPartByPart(int dir, const char* relative, int flags) {
  // An absolute path's first part is opened by its own absolute name, not below a descriptor of "/",
  // which qemu-user takes for its guest's root.
  if (*relative == '/') {
    while (relative[1] == '/') ++relative;
    dir = AT_FDCWD;
  }
  Descriptor at(-1);
  for (;;) {
    const char* slash = std::strchr(relative + 1, '/');
    if (slash == nullptr) return openat(dir, relative, flags | O_NOFOLLOW);
    const std::string part(relative, slash);
    Descriptor next(openat(dir, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.Get() < 0) return -1;
    at = std::move(next);
    dir = at.Get();
    relative = slash + 1;
  }
}

int OpenWithoutLinks(int dir, const char* relative, int flags) {
#ifdef SYS_openat2
  if (!noOpenat2.load(std::memory_order_relaxed)) {
    open_how how{};
    how.flags = static_cast<uint64_t>(flags | O_NOFOLLOW);
    how.resolve = RESOLVE_NO_SYMLINKS;
    const long fd = syscall(SYS_openat2, dir, relative, &how, sizeof how);
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
    noOpenat2.store(true, std::memory_order_relaxed);
  }
#endif
  return OpenPartByPart(dir, relative, flags);
}

std::shared_ptr<const FileText> FileText::Read(const std::string& path, uint64_t limit) {
  // Not blocked by a FIFO: its type is checked on what was opened.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw CannotRead(path, std::strerror(errno));
  return Read(fd, path, limit);
}

std::shared_ptr<const FileText> FileText::Read(int fd, const std::string& path, uint64_t limit) {
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat st {};
  if (fstat(fd, &st) != 0) throw CannotRead(path, std::strerror(errno));
  if (S_ISDIR(st.st_mode)) throw CannotRead(path, "it is a folder");
  if (!S_ISREG(st.st_mode)) throw CannotRead(path, "not a regular file");
  if (static_cast<uint64_t>(st.st_size) > std::min(limit, kMaxTextSize)) throw TooLarge(path, limit);
  const auto size = static_cast<size_t>(st.st_size);
  std::shared_ptr<FileText> f(new FileText);
  if (size == 0) return f;
  if (mapped.fetch_add(1) < kMostMapped) {
    void* at = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (at != MAP_FAILED) {
      f->mapped_ = at;
      f->mappedSize_ = size;
      f->view_ = std::string_view(static_cast<const char*>(at), size);
      return f;
    }
  }
  mapped.fetch_sub(1);               // not mapped: read
  f->buffer_.reset(new char[size]);  // left unset: read over at once
  size_t got = 0;
  while (got < size) {
    const ssize_t n = read(fd, f->buffer_.get() + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw CannotRead(path, std::strerror(errno));
    if (n == 0) break;  // cut short since fstat: what is there
    got += static_cast<size_t>(n);
  }
  f->view_ = std::string_view(f->buffer_.get(), got);
  return f;
}

#else

std::shared_ptr<const FileText> FileText::Read(const std::string& path, uint64_t limit) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    const int why = errno;
    struct _stat64 st {};
    if (_stat64(path.c_str(), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFDIR) throw CannotRead(path, "it is a folder");
    throw CannotRead(path, std::strerror(why));
  }
  struct Closer {
    std::FILE* file;
    ~Closer() { std::fclose(file); }
  } closer{file};
  struct _stat64 st {};
  if (_fstat64(_fileno(file), &st) != 0) throw CannotRead(path, std::strerror(errno));
  if ((st.st_mode & _S_IFMT) == _S_IFDIR) throw CannotRead(path, "it is a folder");
  if ((st.st_mode & _S_IFMT) != _S_IFREG) throw CannotRead(path, "not a regular file");
  if (static_cast<uint64_t>(st.st_size) > std::min(limit, kMaxTextSize)) throw TooLarge(path, limit);
  std::string text(static_cast<size_t>(st.st_size), '\0');
  text.resize(std::fread(text.data(), 1, text.size(), file));
  if (std::ferror(file)) throw CannotRead(path, "read error");
  return Own(std::move(text));
}

#endif

}  // namespace qvzhost::audit
