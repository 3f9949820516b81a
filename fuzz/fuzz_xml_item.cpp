// Items and projects saved as XML: the XML reader and the item made from it, on arbitrary bytes.
// Every input is read or refused with one InputError naming the file and a line, never a crash or
// a hang. Of a document read: each element's decoded content says for each part where it came
// from, inside the element, in order; an item made from it scans or is refused, and a use at
// any line and column of what the scanner read moves to a line of the file and a column of it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/audit/file_text.h"
#include "host/audit/item_reader.h"
#include "host/audit/xml_document.h"
#include "host/audit/xml_item.h"
#include "host/audit/xojo_source.h"

namespace {

using namespace qvzhost::audit;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz_xml_item: %s\n", what.c_str());
  std::abort();
}

void CheckMessage(const InputError& e) {
  if (e.message.rfind("Item.xojo_xml_code", 0) != 0) Fail("a message that names no file: " + e.message);
  if (e.message.find('\n') != std::string::npos) Fail("a message of more than one line: " + e.message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string file = "Item.xojo_xml_code";
  try {
    const XmlDocument doc = XmlDocument::Parse(text, file, kMaxXmlDepth);
    for (uint32_t e = 0; e < doc.Elements().size(); ++e) {
      const XmlElement& element = doc.Elements()[e];
      if (!(element.begin < element.contentBegin && element.contentBegin <= element.contentEnd &&
            element.contentEnd <= element.end && element.end <= text.size()))
        Fail("an element's bounds out of order");
      const XmlText t = doc.Content(e);
      uint32_t from = 0, source = element.contentBegin;
      for (const XmlText::Part& p : t.parts) {
        if (p.from < from || p.from > t.text.size() || p.source < source || p.source >= element.contentEnd)
          Fail("a part of decoded text out of place");
        from = p.from;
        source = p.source;
      }
    }
  } catch (const InputError& e) {
    CheckMessage(e);
    return 0;
  }
  ProjectItem item;
  item.kind = "Module";
  item.name = "Item";
  item.file = file;
  item.code = item.text = item.found = true;
  try {
    ItemCode code = ScanXmlItem(item, FileText::Own(text), ConditionContext{ProjectType::Desktop, std::nullopt});
    const uint32_t made = code.LineCount();
    std::vector<Use> uses;
    for (uint32_t line = 1; line <= made && uses.size() < 64; ++line) {
      const uint32_t characters = Utf8Characters(code.Line(line));
      for (uint32_t column : {1u, characters / 2 + 1, characters + 1}) {
        Use u;
        u.item = &code;
        u.line = line;
        u.column = column;
        u.endColumn = column + 1;
        uses.push_back(u);
      }
    }
    MapXmlUses(code, uses);
    const uint32_t lines = static_cast<uint32_t>(LineStarts(text).size() - 1);
    for (const Use& u : uses) {
      if (u.line < 1 || u.line > std::max<uint32_t>(lines, 1)) Fail("a use moved past the file's lines");
      if (u.column < 1 || u.column > Utf8Characters(code.Line(u.line)) + 1)
        Fail("a use moved past its line's characters: line " + std::to_string(u.line) + " column " +
             std::to_string(u.column) + " of " + std::to_string(Utf8Characters(code.Line(u.line))));
      if (u.endColumn < u.column) Fail("a use that ends before it starts");
    }
  } catch (const InputError& e) {
    CheckMessage(e);
  }
  return 0;
}
