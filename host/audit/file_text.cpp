#include "host/audit/file_text.h"

#include <cstdio>

#include "host/audit/xojo_source.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qvzhost::audit {

namespace {

InputError CannotRead(const std::string& path) { return InputError{"cannot read " + path}; }

}  // namespace

FileText::~FileText() {
#ifndef _WIN32
  if (mapped_ != nullptr) munmap(mapped_, mappedSize_);
#endif
}

std::shared_ptr<const FileText> FileText::Own(std::string text) {
  std::shared_ptr<FileText> f(new FileText);
  f->owned_ = std::move(text);
  f->view_ = f->owned_;
  return f;
}

#ifndef _WIN32

std::shared_ptr<const FileText> FileText::Read(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw CannotRead(path);
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    throw CannotRead(path);
  }
  std::shared_ptr<FileText> f(new FileText);
  const auto size = static_cast<size_t>(st.st_size);
  if (size > 0) {
    void* at = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (at == MAP_FAILED) {
      close(fd);
      throw CannotRead(path);
    }
    f->mapped_ = at;
    f->mappedSize_ = size;
    f->view_ = std::string_view(static_cast<const char*>(at), size);
  }
  close(fd);
  return f;
}

#else

std::shared_ptr<const FileText> FileText::Read(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw CannotRead(path);
  std::string text;
  bool ok = std::fseek(file, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(file) : -1;
  ok = size >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
  if (ok && size > 0) {
    text.resize(static_cast<size_t>(size));
    ok = std::fread(text.data(), 1, text.size(), file) == text.size();
  }
  std::fclose(file);
  if (!ok) throw CannotRead(path);
  return Own(std::move(text));
}

#endif

}  // namespace qvzhost::audit
