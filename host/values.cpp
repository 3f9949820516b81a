#include "host/values.h"

#include <cinttypes>
#include <cstdio>

#include "host/host.h"

namespace qvzhost {

std::string Hex(uint64_t v) {
  // The longest result is "0x", 16 digits and the terminator, 19 characters.
  char b[24];
  std::snprintf(b, sizeof b, "0x%" PRIX64, v);
  return b;
}

std::string Quote(std::string_view bytes, size_t limit) {
  std::string out = "\"";
  size_t n = 0;
  for (unsigned char c : bytes) {
    // Tested before the byte is written, so a text of exactly `limit` bytes gets no dots: with
    // limit 3, "abc" stays whole and "abcd" gives "abc...". The limit counts input bytes, not the
    // longer escapes.
    if (n++ == limit) {
      out += "...";
      break;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02X", c);
      out += b;
    }
  }
  return out + "\"";
}

std::string HtmlEscape(std::string_view s) {
  std::string r;
  // One pass over the input, so the ampersands of the inserted references are not escaped again.
  for (char ch : s) {
    switch (ch) {
      case '&':
        r += "&amp;";
        break;
      case '<':
        r += "&lt;";
        break;
      case '>':
        r += "&gt;";
        break;
      case '"':
        r += "&quot;";
        break;
      default:
        r += ch;
    }
  }
  return r;
}

std::string KindName(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Nil:
      return "nil";
    case Value::Kind::Integer:
      return "Integer";
    case Value::Kind::Double:
      return "Double";
    case Value::Kind::Boolean:
      return "Boolean";
    case Value::Kind::String:
      return "String";
    case Value::Kind::Object:
      return "object";
  }
  return "?";
}

Value FromLiteral(const Literal& l) {
  switch (l.kind) {
    case Literal::Kind::Nil:
      return Value::Nil();
    case Literal::Kind::Integer:
      return Value::Integer(l.integer);
    case Literal::Kind::Double:
      return Value::Double(l.real);
    case Literal::Kind::Boolean:
      return Value::Boolean(l.boolean);
    case Literal::Kind::String:
      return Value::String(l.text);
  }
  return {};
}

std::string Refusal::ToString() const { return "class " + className + ", " + record + ": " + fault; }

std::string FlagsText(uint32_t flags) { return Hex(flags); }

std::string DescribeValue(const Value& v, const Host* host) {
  switch (v.kind) {
    case Value::Kind::Nil:
      return v.typeName.empty() ? "nil" : v.typeName + " nil";
    case Value::Kind::Integer:
      return (v.typeName.empty() ? "Integer" : v.typeName) + " " + std::to_string(v.integer);
    case Value::Kind::Double: {
      char b[64];
      std::snprintf(b, sizeof b, "%.17g", v.real);
      std::string s = b;
      if (s.find_first_of(".en") == std::string::npos) s += ".0";
      return "Double " + s;
    }
    case Value::Kind::Boolean:
      return std::string("Boolean ") + (v.boolean ? "true" : "false");
    case Value::Kind::String: {
      std::string s = "String " + Quote(v.text);
      if (v.encoding != kEncodingUTF8) s += " (" + EncodingName(v.encoding) + ")";
      return s;
    }
    case Value::Kind::Object:
      return host != nullptr ? host->ObjectName(v.object) : "object";
  }
  return "?";
}

// Kinds must match first, so Integer 1 and Double 1.0 differ. Type names and string encodings are
// not compared: equal bytes in two encodings count as the same. A NaN equals nothing, not even
// itself.
bool SameValue(const Value& a, const Value& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Value::Kind::Nil:
      return true;
    case Value::Kind::Integer:
      return a.integer == b.integer;
    case Value::Kind::Double:
      return a.real == b.real;
    case Value::Kind::Boolean:
      return a.boolean == b.boolean;
    case Value::Kind::String:
      return a.text == b.text;
    case Value::Kind::Object:
      return a.object == b.object;
  }
  return false;
}

}  // namespace qvzhost
