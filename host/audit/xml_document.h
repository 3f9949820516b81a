// A small XML reader for projects and items saved in Xojo's XML format: elements, attributes and
// text, with the byte offset of everything in the file. No DTD is read (a file with one is refused),
// so no entity but the five predefined ones and character references can appear.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvzhost::audit {

// Elements nested deeper than this are an input error.
inline constexpr size_t kMaxXmlDepth = 256;

struct XmlElement {
  static constexpr uint32_t kNone = ~uint32_t{0};
  std::string_view name;
  uint32_t begin = 0;                               // its '<'
  uint32_t attributesBegin = 0, attributesEnd = 0;  // after the name, to the start tag's end
  uint32_t contentBegin = 0, contentEnd = 0;        // between the tags; equal for <x/>
  uint32_t end = 0;                                 // past its end tag
  uint32_t firstChild = kNone, next = kNone;        // indexes into XmlDocument::elements
};

// Text decoded from XML, and where each part of it came from: part k starts at decoded byte
// parts[k].from and was read from the file from byte parts[k].source on.
struct XmlText {
  struct Part {
    uint32_t from, source;
  };
  std::string text;
  std::vector<Part> parts;
};

class XmlDocument {
 public:
  // Checks that text[begin, end) is well-formed XML: one element with optional declaration,
  // comments and processing instructions around it when `whole`, else a run of elements and
  // character data (a part of a checked document). Keeps the elements down to `keepDepth` levels
  // (1: the outermost). Throws InputError naming `file` and the line.
  static XmlDocument Parse(std::string_view text, const std::string& file, size_t keepDepth, bool whole = true,
                           uint32_t begin = 0, uint32_t end = UINT32_MAX);

  std::string_view Text() const { return text_; }
  const std::vector<XmlElement>& Elements() const { return elements_; }
  // The outermost elements kept, in order.
  std::vector<uint32_t> Roots() const;
  std::vector<uint32_t> Children(uint32_t element) const;
  // The first child named `name`, or kNone.
  uint32_t Child(uint32_t element, std::string_view name) const;
  // The value of an attribute, decoded, or nothing.
  bool Attribute(uint32_t element, std::string_view name, std::string& value) const;
  // The decoded text of an element's content (character data and CDATA; nested elements add
  // nothing), with where each part of it came from.
  XmlText Content(uint32_t element) const;
  std::string ContentText(uint32_t element) const { return Content(element).text; }

 private:
  std::string_view text_;
  std::vector<XmlElement> elements_;
};

// Whether bytes start, after an optional byte order mark and blanks, with '<'.
bool LooksLikeXml(std::string_view text);

}  // namespace qvzhost::audit
