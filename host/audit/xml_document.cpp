/*
 * Checks XML text for well-formedness in one pass and keeps its upper elements as offsets into
 * that text. Parse runs a Parser over the whole text or a range of it; the Parser keeps a stack of
 * open elements and links the kept ones by index, through firstChild and next. The document's
 * methods then walk these links, or go back to the text between an element's offsets to decode an
 * attribute or its content on demand. They lean on the checks made while parsing, so they report
 * no errors themselves.
 */
#include "host/audit/xml_document.h"

#include <algorithm>
#include <cstring>

#include "host/audit/xojo_source.h"

namespace qvzhost::audit {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// Every byte from 0x80 on counts as part of a name, so names in UTF-8 pass without being decoded.
bool StartsName(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}
bool InName(unsigned char c) { return StartsName(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// The caller keeps `c` at or below 0x10FFFF. Example: 0xE9 takes two bytes, 0xC0 | 3 and 0x80 |
// 0x29, that is C3 A9.
void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The reference at text[at] ('&'): what it stands for and its length, or a length of 0 when it is
// no reference XML allows.
struct Reference {
  std::string value;
  size_t length = 0;
};
Reference ReadReference(std::string_view text, size_t at) {
  const size_t semi = text.find(';', at);
  // The longest form accepted below, "&#x" with eight digits, has its ';' 11 bytes after the '&';
  // a ';' much further on belongs to other text.
  if (semi == std::string_view::npos || semi - at > 12) return {};
  const std::string_view body = text.substr(at + 1, semi - at - 1);
  Reference r;
  r.length = semi - at + 1;
  static constexpr std::pair<std::string_view, char> kNamed[] = {
      {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
  for (const auto& [name, c] : kNamed) {
    if (body == name) {
      r.value = std::string(1, c);
      return r;
    }
  }
  if (body.size() < 2 || body[0] != '#') return {};
  // Only a small 'x' marks hexadecimal; after "&#X" the 'X' is read as a decimal digit and
  // refused.
  const bool hex = body[1] == 'x';
  const std::string_view digits = body.substr(hex ? 2 : 1);
  if (digits.empty() || digits.size() > 8) return {};
  uint32_t c = 0;
  for (char d : digits) {
    int v = -1;
    if (d >= '0' && d <= '9') v = d - '0';
    if (hex && d >= 'a' && d <= 'f') v = d - 'a' + 10;
    if (hex && d >= 'A' && d <= 'F') v = d - 'A' + 10;
    if (v < 0) return {};
    c = c * (hex ? 16 : 10) + static_cast<uint32_t>(v);
    // Tested at each digit, so `c` is at most 0x10FFFF before the next multiplication and cannot
    // overflow 32 bits.
    if (c > 0x10FFFF) return {};
  }
  // The characters XML allows.
  const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
                       (c >= 0x10000 && c <= 0x10FFFF);
  // Refuses "&#0;" and surrogates such as "&#xD800;", which are numbers but not characters.
  if (!allowed) return {};
  AppendUtf8(r.value, c);
  return r;
}

class Parser {
 public:
  Parser(std::string_view text, const std::string& file, size_t keepDepth, std::vector<XmlElement>& elements)
      : text_(text), file_(file), keepDepth_(keepDepth), elements_(elements) {}

  // With `whole`, the text must hold exactly one outermost element, with only blanks, comments and
  // processing instructions around it. Without it, the range is a fragment that may hold several
  // elements and text beside them. at_ counts from the start of the full text either way, so
  // stored offsets and reported lines fit the file, not the range.
  void Run(bool whole, size_t begin, size_t end) {
    end_ = std::min(end, text_.size());
    at_ = begin;
    if (whole && text_.substr(at_, 3) == "\xEF\xBB\xBF") at_ += 3;
    bool rootSeen = false;
    while (at_ < end_) {
      const char c = text_[at_];
      if (c == '<') {
        Markup(whole, rootSeen);
      } else if (c == '&') {
        if (stack_.empty() && whole) throw Error(at_, "text outside the document's element");
        const Reference r = ReadReference(text_, at_);
        if (r.length == 0)
          throw Error(at_, "an '&' that starts no reference XML knows (&lt; &gt; &amp; &quot; &apos; &#N;)");
        at_ += r.length;
      } else {
        if (stack_.empty() && whole && !IsBlank(c)) throw Error(at_, "text outside the document's element");
        if (static_cast<unsigned char>(c) < 0x20 && !IsBlank(c)) throw Error(at_, ControlByte(c));
        ++at_;
      }
    }
    // Only the innermost open element is named, at the place where its tag begins.
    if (!stack_.empty())
      throw Error(elements_.empty() ? begin : stack_.back().begin,
                  "<" + std::string(stack_.back().name) + "> is never closed");
    if (whole && !rootSeen) throw Error(at_, "no element");
  }

 private:
  // An element whose closing tag has not been met. Elements too deep to be kept are stacked as
  // well, since their closing tags must match too. lastChild lets a new child be linked without
  // walking its siblings.
  struct Open {
    std::string_view name;
    uint32_t element;  // kept, or kNone
    uint32_t lastChild = XmlElement::kNone;
    size_t begin;
  };

  InputError Error(size_t offset, const std::string& what) const {
    uint32_t line = 1;
    const size_t stop = std::min(offset, text_.size());
    bool cr = false;
    for (size_t i = 0; i < stop; ++i) {
      if (text_[i] == '\n') {
        if (!cr) ++line;
        cr = false;
      } else {
        cr = text_[i] == '\r';
        if (cr) ++line;
      }
    }
    return InputError{file_ + " line " + std::to_string(line) + ": " + what + " (not well-formed XML)"};
  }

  static std::string ControlByte(char c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto b = static_cast<unsigned char>(c);
    return std::string("a control byte 0x") + kHex[b >> 4] + kHex[b & 15] + ", which XML never holds";
  }

  bool Starts(std::string_view s) const { return text_.substr(at_, s.size()) == s && at_ + s.size() <= end_; }

  // Past `close`, from at_ on; an error naming `what` when it is not there.
  void SkipPast(std::string_view close, const char* what) {
    // The text is cut at end_ before the search, so a closing mark beyond the range is not
    // accepted.
    const size_t found = text_.substr(0, end_).find(close, at_);
    if (found == std::string_view::npos) throw Error(at_, std::string(what) + " is never closed");
    at_ = found + close.size();
  }

  std::string_view Name() {
    const size_t start = at_;
    if (at_ >= end_ || !StartsName(static_cast<unsigned char>(text_[at_]))) throw Error(at_, "a name was expected");
    while (at_ < end_ && InName(static_cast<unsigned char>(text_[at_]))) ++at_;
    return text_.substr(start, at_ - start);
  }

  void Blanks() {
    while (at_ < end_ && IsBlank(text_[at_])) ++at_;
  }

  // Reads one piece of markup at the '<' and leaves at_ just past it. Comments and CDATA must be
  // tried before the plain "<!" test, which refuses whatever else starts that way. As no DOCTYPE
  // gets through, a document cannot declare entities, and the five names in ReadReference are
  // enough.
  void Markup(bool whole, bool& rootSeen) {
    const size_t start = at_;
    if (Starts("<!--")) {
      at_ += 4;
      SkipPast("-->", "a comment");
      return;
    }
    if (Starts("<![CDATA[")) {
      if (stack_.empty()) throw Error(start, "a CDATA section outside the document's element");
      at_ += 9;
      SkipPast("]]>", "a CDATA section");
      return;
    }
    if (Starts("<!")) throw Error(start, "a DOCTYPE or other declaration, which is not read");
    if (Starts("<?")) {
      at_ += 2;
      SkipPast("?>", "a processing instruction");
      return;
    }
    if (Starts("</")) {
      at_ += 2;
      const std::string_view name = Name();
      Blanks();
      if (at_ >= end_ || text_[at_] != '>') throw Error(at_, "'>' was expected after </" + std::string(name));
      if (stack_.empty()) throw Error(start, "</" + std::string(name) + "> without <" + std::string(name) + ">");
      if (stack_.back().name != name)
        throw Error(start,
                    "</" + std::string(name) + "> where </" + std::string(stack_.back().name) + "> was expected");
      ++at_;
      // Content ends where the closing tag starts, and the element ends after that tag. Only now
      // are both known; until here they hold the end of the opening tag.
      if (stack_.back().element != XmlElement::kNone) {
        XmlElement& e = elements_[stack_.back().element];
        e.contentEnd = static_cast<uint32_t>(start);
        e.end = static_cast<uint32_t>(at_);
      }
      stack_.pop_back();
      return;
    }
    ++at_;
    if (stack_.empty() && whole) {
      if (rootSeen) throw Error(start, "a second element outside the document's element");
      rootSeen = true;
    }
    const std::string_view name = Name();
    // The stack holds the ancestors alone, so this tests the new element's own depth, and an empty
    // element is held to the limit too.
    if (stack_.size() >= kMaxXmlDepth) throw Error(start, "elements nest deeper than " + std::to_string(kMaxXmlDepth));
    const size_t attributes = at_;
    for (;;) {
      const size_t before = at_;
      Blanks();
      if (at_ >= end_) throw Error(start, "<" + std::string(name) + " is never closed");
      if (text_[at_] == '>' || Starts("/>")) break;
      // Refuses a="1"b="2": after the first value no blank was skipped, so at_ has not moved.
      if (at_ == before) throw Error(at_, "a blank was expected between attributes");
      Name();
      Blanks();
      if (at_ >= end_ || text_[at_] != '=') throw Error(at_, "'=' was expected after an attribute's name");
      ++at_;
      Blanks();
      if (at_ >= end_ || (text_[at_] != '"' && text_[at_] != '\'')) throw Error(at_, "a quoted value was expected");
      const char quote = text_[at_++];
      for (;;) {
        if (at_ >= end_) throw Error(start, "an attribute's value is never closed");
        const char c = text_[at_];
        if (c == quote) break;
        if (c == '<') throw Error(at_, "'<' inside an attribute's value");
        if (static_cast<unsigned char>(c) < 0x20 && !IsBlank(c)) throw Error(at_, ControlByte(c));
        if (c == '&') {
          // Checked here although nothing is kept, so that Attribute can decode the value later
          // without meeting a bad reference.
          const Reference r = ReadReference(text_, at_);
          if (r.length == 0) throw Error(at_, "an '&' that starts no reference XML knows");
          at_ += r.length;
        } else {
          ++at_;
        }
      }
      ++at_;
    }
    const bool empty = text_[at_] == '/';
    const size_t attributesEnd = at_;
    at_ += empty ? 2 : 1;
    uint32_t index = XmlElement::kNone;
    // Depth counts from the outermost element: with keepDepth_ at 2, it and its children are kept,
    // while grandchildren are checked but leave no entry. A kept element always has a kept parent,
    // so parent.element below is a valid index.
    if (stack_.size() < keepDepth_ && (stack_.empty() || stack_.back().element != XmlElement::kNone)) {
      XmlElement e;
      e.name = name;
      e.begin = static_cast<uint32_t>(start);
      e.attributesBegin = static_cast<uint32_t>(attributes);
      e.attributesEnd = static_cast<uint32_t>(attributesEnd);
      // These stay equal for an empty element such as <a/>, which gives it empty content.
      e.contentBegin = e.contentEnd = e.end = static_cast<uint32_t>(at_);
      index = static_cast<uint32_t>(elements_.size());
      elements_.push_back(e);
      if (!stack_.empty()) {
        // Links are indices and not pointers, because elements_ may move its entries as it grows.
        Open& parent = stack_.back();
        if (parent.lastChild == XmlElement::kNone)
          elements_[parent.element].firstChild = index;
        else
          elements_[parent.lastChild].next = index;
        parent.lastChild = index;
      } else if (lastRoot_ != XmlElement::kNone) {
        // Reached only in a fragment, where several outermost elements follow one another as
        // siblings.
        elements_[lastRoot_].next = index;
      }
      if (stack_.empty()) lastRoot_ = index;
    }
    // An empty element has no closing tag to wait for, so it is never stacked.
    if (!empty) stack_.push_back({name, index, XmlElement::kNone, start});
  }

  std::string_view text_;
  const std::string& file_;
  size_t keepDepth_;
  std::vector<XmlElement>& elements_;
  std::vector<Open> stack_;
  size_t at_ = 0, end_ = 0;
  uint32_t lastRoot_ = XmlElement::kNone;
};

}  // namespace

XmlDocument XmlDocument::Parse(std::string_view text, const std::string& file, size_t keepDepth, bool whole,
                               uint32_t begin, uint32_t end) {
  // Offsets are stored in 32 bits; the limit lets every position, the end of the text included,
  // fit.
  if (text.size() >= UINT32_MAX) throw InputError{file + " is larger than 4 GiB"};
  XmlDocument d;
  d.text_ = text;
  Parser(text, file, keepDepth, d.elements_).Run(whole, begin, end);
  return d;
}

std::vector<uint32_t> XmlDocument::Roots() const {
  std::vector<uint32_t> r;
  // Element 0 is the first outermost one, since an element is stored before its children; the
  // others follow through next.
  for (uint32_t e = elements_.empty() ? XmlElement::kNone : 0; e != XmlElement::kNone; e = elements_[e].next)
    r.push_back(e);
  return r;
}

std::vector<uint32_t> XmlDocument::Children(uint32_t element) const {
  std::vector<uint32_t> c;
  for (uint32_t e = elements_[element].firstChild; e != XmlElement::kNone; e = elements_[e].next) c.push_back(e);
  return c;
}

// Looks at direct children and gives the first of that name. kNone can also mean that the children
// lay below the depth kept by Parse.
uint32_t XmlDocument::Child(uint32_t element, std::string_view name) const {
  for (uint32_t e = elements_[element].firstChild; e != XmlElement::kNone; e = elements_[e].next)
    if (elements_[e].name == name) return e;
  return XmlElement::kNone;
}

// Leaves `value` as it was when the name is not found. If a name occurs twice, the first one
// counts. References are decoded, so "a &amp; b" gives "a & b", while tabs and line ends are
// copied as they stand.
bool XmlDocument::Attribute(uint32_t element, std::string_view name, std::string& value) const {
  const XmlElement& e = elements_[element];
  std::string_view a = text_.substr(e.attributesBegin, e.attributesEnd - e.attributesBegin);
  // Checked when parsed: blanks, NAME, blanks, '=', blanks, a quoted value.
  size_t at = 0;
  while (at < a.size()) {
    while (at < a.size() && IsBlank(a[at])) ++at;
    const size_t nameStart = at;
    while (at < a.size() && InName(static_cast<unsigned char>(a[at]))) ++at;
    const std::string_view n = a.substr(nameStart, at - nameStart);
    // Only blanks and '=' can stand between the name and its value, so the next quote of either
    // kind opens the value.
    at = a.find_first_of("\"'", at);
    if (at == std::string_view::npos) return false;
    const char quote = a[at++];
    const size_t close = a.find(quote, at);
    if (close == std::string_view::npos) return false;
    if (n == name) {
      value.clear();
      for (size_t i = at; i < close;) {
        if (a[i] == '&') {
          const Reference r = ReadReference(a, i);
          value += r.value;
          // At least one byte forward, so the loop ends whatever ReadReference returns.
          i += std::max<size_t>(r.length, 1);
        } else {
          value += a[i++];
        }
      }
      return true;
    }
    at = close + 1;
  }
  return false;
}

// Gives the element's text with nested tags and comments left out, and parts that lead from an
// offset in it back to the source. A part starts wherever the two stop running in step. Example:
// a&amp;b with its 'a' at source offset 10 gives the text "a&b" and the parts {0, 10}, {1, 11} and
// {2, 16}.
XmlText XmlDocument::Content(uint32_t element) const {
  const XmlElement& e = elements_[element];
  XmlText out;
  size_t at = e.contentBegin;
  const size_t end = e.contentEnd;
  auto part = [&](size_t source) {
    out.parts.push_back({static_cast<uint32_t>(out.text.size()), static_cast<uint32_t>(source)});
  };
  bool run = false;  // a part covers the bytes being copied
  while (at < end) {
    const char c = text_[at];
    if (c == '&') {
      const Reference r = ReadReference(text_, at);
      part(at);
      out.text += r.value;
      at += std::max<size_t>(r.length, 1);
      // One reference of several bytes became a shorter text, so the next plain byte needs a part
      // of its own.
      run = false;
    } else if (c == '<') {
      run = false;
      if (text_.compare(at, 9, "<![CDATA[") == 0) {
        const size_t close = text_.find("]]>", at + 9);
        const size_t stop = std::min(close, end);
        // CDATA is copied raw, so an "&amp;" in it stays five characters. An empty section still
        // adds a part, so two parts can start at the same text offset.
        part(at + 9);
        out.text.append(text_.substr(at + 9, stop - at - 9));
        at = stop + 3;
      } else if (text_.compare(at, 4, "<!--") == 0) {
        const size_t close = text_.find("-->", at + 4);
        at = close == std::string_view::npos ? end : close + 3;
      } else {
        // A nested tag: its text counts, its markup does not. Values were checked to hold no '>'
        // only where quoted, so quotes are followed.
        char quote = 0;
        for (++at; at < end; ++at) {
          if (quote != 0) {
            if (text_[at] == quote) quote = 0;
          } else if (text_[at] == '"' || text_[at] == '\'') {
            quote = text_[at];
          } else if (text_[at] == '>') {
            ++at;
            break;
          }
        }
      }
    } else {
      if (!run) part(at);
      run = true;
      out.text += c;
      ++at;
    }
  }
  return out;
}

// A cheap guess from the first byte that is not blank, after a byte order mark if there is one.
// Empty or blank text gives false, and true does not mean that Parse will accept the text.
bool LooksLikeXml(std::string_view text) {
  const size_t start = text.find_first_not_of(" \t\r\n", text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0);
  return start != std::string_view::npos && text[start] == '<';
}

}  // namespace qvzhost::audit
