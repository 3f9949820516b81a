// Text forms and conversions of values shared by the simulator's units.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "host/declaration.h"
#include "host/host.h"

namespace qvzhost {

// The parts joined (GCC 12 misreads `"(" + text` as overlapping copies).
inline std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (std::string_view part : parts) s += part;
  return s;
}

std::string Hex(uint64_t value);  // "0x1F"
// The bytes in double quotes, with \" \\ and \xNN escapes, cut after `limit` bytes with "...".
std::string Quote(std::string_view bytes, size_t limit = 80);
// The text with & < > and " as HTML character references, for element content and attribute values.
std::string HtmlEscape(std::string_view text);
// What an argument is, for messages: "nil", "Integer", "Double", "Boolean", "String", "object".
std::string KindName(const Value& value);
Value FromLiteral(const Literal& literal);

}  // namespace qvzhost
