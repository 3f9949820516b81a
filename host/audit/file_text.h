// The bytes of a file, read once and kept read-only for as long as something views them.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace qvzhost::audit {

class FileText {
 public:
  // Maps the file where the system can (its pages come straight from the file cache), else
  // reads it whole. Throws InputError "cannot read FILE". A mapped file cut short in place while
  // the audit reads it ends the process with SIGBUS, as with any tool that maps its input (a file
  // saved as a new file, as git and most editors do, is safe); a copy costs a sixth of an audit.
  static std::shared_ptr<const FileText> Read(const std::string& path);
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
  void* mapped_ = nullptr;
  size_t mappedSize_ = 0;
};

}  // namespace qvzhost::audit
