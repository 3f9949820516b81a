// Projects and items saved in Xojo's XML format. An XML item is read as the text item it stands
// for (its members' <SourceLine>s are its lines of code, decoded), and each of its uses is then
// moved to the line and column of the XML file itself.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/audit/file_text.h"
#include "host/audit/project.h"
#include "host/audit/scanner.h"
#include "host/audit/uses.h"
#include "host/audit/xml_document.h"

namespace qvzhost::audit {

// Where the lines made from an XML item came from.
struct XmlSourceMap {
  std::shared_ptr<const FileText> file;  // the XML
  uint32_t regionBegin = 0;              // the item's part of the file: whole lines from this byte
  uint32_t regionEnd = 0;
  uint32_t firstLine = 1;              // the file's line number of the part's first line
  std::vector<uint32_t> regionStarts;  // LineStarts of the part
  // Made line n's parts are parts[lineParts[n - 1], lineParts[n]): from is a byte of the made
  // line, source a byte of the file.
  std::vector<uint32_t> lineParts;
  std::vector<XmlText::Part> parts;
  std::string kind;  // of the item's block: "Class", "Module", "Window", ...
  // Why the item's code cannot be read (a member kept encrypted, or without its source), or null.
  const char* unreadable = nullptr;
};

// The kind of an external item of an XML project until its file is read (TakeXmlKind).
inline constexpr std::string_view kExternalItem = "External";

// Reads an XML project's blocks into project.items: each block of code is an item whose bytes are
// that block of the project's file; an external item (ExternalCode) names its file. Throws
// InputError for a file that is no well-formed XML or no Xojo project.
void ReadXmlProjectItems(Project& project, const std::shared_ptr<const FileText>& file);

// Scans an item saved as XML: a .xojo_xml_code item, or a block of an XML project (item.source).
// Throws InputError naming the XML file and its line.
ItemCode ScanXmlItem(const ProjectItem& item, std::shared_ptr<const FileText> file, const ConditionContext& context);

// An external item of an XML project takes the kind of the block its file holds.
void TakeXmlKind(ProjectItem& item, const ItemCode& code);

// Moves each use of an item read from XML to its line and column in the XML file; the item then
// shows the XML file's lines (its blocks are not read again). Does nothing for other items.
void MapXmlUses(ItemCode& code, std::vector<Use>& uses);

}  // namespace qvzhost::audit
