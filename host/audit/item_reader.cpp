#include "host/audit/item_reader.h"

#include "host/audit/file_text.h"
#include "host/audit/xml_item.h"

namespace qvzhost::audit {

ItemCode ReadItem(const ProjectItem& item, const ConditionContext& context, const char** unreadable) {
  if (item.source != nullptr) return ScanXmlItem(item, item.source, context);  // a block of an XML project
  std::shared_ptr<const FileText> file = FileText::Read(item.file);
  if (unreadable != nullptr) {
    *unreadable = UnreadableItem(file->View());
    if (*unreadable != nullptr) return {};
  }
  if (IsXmlItem(file->View())) return ScanXmlItem(item, std::move(file), context);
  return ScanItemText(item, std::move(file), context);
}

}  // namespace qvzhost::audit
