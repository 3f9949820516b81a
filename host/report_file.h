// A report that reaches its file only when whole: it is written to a temporary file beside the
// file named and renamed over it at the end, so a failed or cut-short run leaves no report that
// looks complete (and leaves an earlier one as it was).
#pragma once

#include <memory>
#include <ostream>
#include <string>

namespace qvzhost {

class ReportFile {
 public:
  // Creates the temporary file beside `path`; null, with `error` (one line naming `path`), when
  // it cannot be created.
  static std::unique_ptr<ReportFile> Create(const std::string& path, std::string& error);
  // Removes the temporary file unless Commit succeeded.
  ~ReportFile();
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  std::ostream& Stream();
  // Writes out what is left, closes the temporary file and renames it to the path; false, with
  // `error`, when a write, the close or the rename failed (the temporary file is removed).
  bool Commit(std::string& error);

 private:
  class Buffer;
  ReportFile(std::string path, std::string temporary, int fd);
  std::string path_, temporary_;
  std::unique_ptr<Buffer> buffer_;
  std::unique_ptr<std::ostream> stream_;
  bool committed_ = false;
};

}  // namespace qvzhost
