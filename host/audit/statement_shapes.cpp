/*
 * Finds the parts of a declaration straight from its tokens, without building a syntax tree. Most
 * functions first step over attributes and modifiers, then test the few tokens that follow;
 * bracket matching and comma splitting serve parameter and argument lists. Results are indices
 * into the given span or views of it, so the caller's tokens must outlive them. The last two
 * functions look at raw line text instead and need no tokens.
 */
#include "host/audit/statement_shapes.h"

namespace qvzhost::audit {

namespace {

constexpr std::string_view kModifiers[] = {"Public",   "Private", "Protected", "Global", "Shared",
                                           "Override", "Virtual", "Final",     "Dynamic"};

constexpr std::string_view kParameterWords[] = {"ByRef", "ByVal", "Optional", "ParamArray", "Assigns", "Extends"};

bool IsParameterWord(const XojoToken& t) {
  for (auto w : kParameterWords)
    if (IsWord(t, w)) return true;
  return false;
}

}  // namespace

bool IsModifier(const XojoToken& t) {
  for (auto m : kModifiers)
    if (IsWord(t, m)) return true;
  return false;
}

// Returns the index just past the bracket that closes `open`, or t.size() when none does. For "( a
// ( b ) )" with `open` 0 the depth goes 1, 2, 1, 0 and the result is 6.
size_t Matching(std::span<const XojoToken> t, size_t open) {
  int depth = 0;
  for (size_t i = open; i < t.size(); ++i) {
    if (IsOp(t[i], "(")) ++depth;
    if (IsOp(t[i], ")") && --depth == 0) return i + 1;
  }
  return t.size();
}

namespace {

// Calls `part(start, end)` for each part of tokens [from, to) between commas outside brackets.
template <typename Part>
void ForEachCommaPart(std::span<const XojoToken> t, size_t from, size_t to, const Part& part) {
  int depth = 0;
  size_t start = from;
  for (size_t i = from; i < to; ++i) {
    if (IsOp(t[i], "(")) ++depth;
    if (IsOp(t[i], ")")) --depth;
    // A comma inside brackets belongs to its part: "f(a, b), c" gives two parts.
    if (depth == 0 && IsOp(t[i], ",")) {
      part(start, i);
      start = i + 1;
    }
  }
  // The last part has no comma after it. An empty one is dropped, so "a, b," gives two parts and
  // an empty range none, but "a,,b" gives three with an empty middle.
  if (to > start) part(start, to);
}

}  // namespace

size_t CountCommaParts(std::span<const XojoToken> t, size_t from, size_t to) {
  size_t count = 0;
  ForEachCommaPart(t, from, to, [&](size_t, size_t) { ++count; });
  return count;
}

std::vector<std::span<const XojoToken>> SplitCommas(std::span<const XojoToken> t, size_t from, size_t to) {
  size_t count = 0;  // counted first: the parts are allocated once
  ForEachCommaPart(t, from, to, [&](size_t, size_t) { ++count; });
  std::vector<std::span<const XojoToken>> parts;
  parts.reserve(count);
  ForEachCommaPart(t, from, to, [&](size_t start, size_t end) { parts.push_back(t.subspan(start, end - start)); });
  return parts;
}

// Clearing keeps the vector's capacity, so a caller that passes the same one again can avoid
// allocating.
void SplitCommas(std::span<const XojoToken> t, size_t from, size_t to, std::vector<std::span<const XojoToken>>& parts) {
  parts.clear();
  ForEachCommaPart(t, from, to, [&](size_t start, size_t end) { parts.push_back(t.subspan(start, end - start)); });
}

size_t ArgumentCount(std::span<const XojoToken> t, size_t open) {
  const size_t close = Matching(t, open);
  if (close == open + 2) return 0;  // "()"
  size_t count = 0;
  // `close` is past the closing bracket, hence the - 1. When "(" is the last token, `close` is
  // open + 1 and the range is left empty rather than running backwards.
  ForEachCommaPart(t, open + 1, close > open + 1 ? close - 1 : close, [&](size_t, size_t) { ++count; });
  return count;
}

size_t SkipAttributes(std::span<const XojoToken> t, size_t i) {
  if (i + 1 < t.size() && IsWord(t[i], "Attributes") && IsOp(t[i + 1], "(")) return Matching(t, i + 1);
  return i;
}

// Attributes are looked for only at the front, then modifiers in any number and order.
// "Attributes( Hidden ) Private Shared Sub" gives 6, the index of Sub.
size_t SkipAttributesAndModifiers(std::span<const XojoToken> t) {
  size_t i = SkipAttributes(t, 0);
  while (i < t.size() && IsModifier(t[i])) ++i;
  return i;
}

bool DeclaresConstructor(std::span<const XojoToken> t) {
  const size_t i = SkipAttributesAndModifiers(t);
  return i + 1 < t.size() && (IsWord(t[i], "Sub") || IsWord(t[i], "Function")) &&
         EqualsNoCase(t[i + 1].text, "constructor");
}

std::string DeclaredName(std::span<const XojoToken> t) {
  size_t i = SkipAttributesAndModifiers(t);
  // Each test moves `i` on for the next, so their order follows the word order: "Private Declare
  // Function Beep" becomes "external method Beep". Without an identifier there, the kind stands
  // alone.
  std::string what = "declaration";
  if (i < t.size() && IsWord(t[i], "Declare")) what = "external method", ++i;
  if (i < t.size() && IsWord(t[i], "Delegate")) what = "delegate", ++i;
  if (i < t.size() && IsWord(t[i], "Event")) what = "event definition", ++i;
  if (i < t.size() && (IsWord(t[i], "Sub") || IsWord(t[i], "Function"))) ++i;
  if (i < t.size() && t[i].kind == XojoToken::Kind::Identifier) what.append(" ").append(t[i].text);
  return what;
}

PropertyShape PropertyDeclaration(std::span<const XojoToken> t) {
  const size_t i = SkipAttributesAndModifiers(t);
  if (i >= t.size() || t[i].kind != XojoToken::Kind::Identifier) return {};
  for (size_t k = i + 1; k + 1 < t.size(); ++k) {
    if (IsWord(t[k], "As")) {
      // For "d As New Date" the type is the token after New. If nothing follows New, the name is
      // still returned, with an empty type.
      const size_t type = IsWord(t[k + 1], "New") ? k + 2 : k + 1;
      return {t[i].text, type < t.size() ? t[type].text : std::string_view()};
    }
  }
  return {t[i].text, {}};
}

// The indices returned count from the start of `p`, not of the whole statement: "ByRef n As
// Integer" gives name 1 and type 3. Unlike PropertyDeclaration, a missing type yields no result.
std::optional<DeclaratorShape> ReadDeclarator(std::span<const XojoToken> p) {
  size_t k = 0;
  while (k < p.size() && IsParameterWord(p[k])) ++k;
  if (k >= p.size() || p[k].kind != XojoToken::Kind::Identifier) return std::nullopt;
  for (size_t a = k + 1; a + 1 < p.size(); ++a) {
    if (!IsWord(p[a], "As")) continue;
    const bool isNew = IsWord(p[a + 1], "New");
    const size_t type = isNew ? a + 2 : a + 1;
    if (type >= p.size()) return std::nullopt;
    return DeclaratorShape{k, type, isNew};
  }
  return std::nullopt;
}

HeaderShape ReadHeader(std::span<const XojoToken> t) {
  HeaderShape h;
  const size_t i = SkipAttributesAndModifiers(t);
  if (i >= t.size()) return h;
  if (!(IsWord(t[i], "Sub") || IsWord(t[i], "Function") || IsWord(t[i], "Get") || IsWord(t[i], "Set"))) {
    h.kind = HeaderShape::Kind::Statement;
    return h;
  }
  h.kind = HeaderShape::Kind::Header;
  h.keyword = i;
  // The bracket is expected right after the name. In "Sub Add(a, b)" it is token 2, `close` is 7
  // and the parameters are split from tokens 3 to 5.
  if (i + 2 < t.size() && IsOp(t[i + 2], "(")) {
    h.close = Matching(t, i + 2);
    h.parameters = SplitCommas(t, i + 3, h.close > i + 3 ? h.close - 1 : h.close);
  }
  return h;
}

bool DirectiveOrBlank(std::string_view line) {
  const size_t start = FirstNonBlank(line);
  return start == std::string_view::npos || line[start] == '#';
}

bool EndsInMark(std::string_view line) {
  const size_t last = LastNonBlank(line);
  if (last == std::string_view::npos || line[last] != '_') return false;
  // The underscore must stand alone, as it may also end an identifier: "x = a _" continues, "x =
  // a_" does not.
  return last == 0 || line[last - 1] == ' ' || line[last - 1] == '\t';
}

}  // namespace qvzhost::audit
