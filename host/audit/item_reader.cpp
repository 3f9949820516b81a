#include "host/audit/item_reader.h"

#ifndef _WIN32
#include <fcntl.h>
#endif

#include <cerrno>
#include <cstring>

#include "host/audit/file_text.h"
#include "host/audit/xml_item.h"

namespace qvzhost::audit {

namespace {

// An XML item whose code is not all there is not read as if it were.
ItemCode Whole(ItemCode code, const char** unreadable) {
  if (code.xml != nullptr && code.xml->unreadable != nullptr && unreadable != nullptr) {
    *unreadable = code.xml->unreadable;
    return {};
  }
  return code;
}

}  // namespace

ItemCode ReadItem(const ProjectItem& item, const ConditionContext& context, const char** unreadable) {
  if (item.source != nullptr)
    return Whole(ScanXmlItem(item, item.source, context), unreadable);  // a block of an XML project
  std::shared_ptr<const FileText> file;
#ifndef _WIN32
  const std::shared_ptr<Descriptor> opened = std::move(item.opened);  // a copy of the item may have read it
  if (opened != nullptr && opened->Get() >= 0) {
    file = FileText::Read(opened->Take(), item.file);
  } else if (item.openedBelow != nullptr) {  // read again: still through no link
    const int fd = OpenWithoutLinks(item.openedBelow->Get(), item.relative.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw InputError{"cannot read " + item.file + ": " + std::strerror(errno)};
    file = FileText::Read(fd, item.file);
  } else
#endif
    file = FileText::Read(item.file);
  if (unreadable != nullptr) {
    *unreadable = UnreadableItem(file->View());
    if (*unreadable != nullptr) return {};
  }
  if (IsXmlItem(file->View())) return Whole(ScanXmlItem(item, std::move(file), context), unreadable);
  return ScanItemText(item, std::move(file), context);
}

}  // namespace qvzhost::audit
