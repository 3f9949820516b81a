// The shapes of Xojo statements, read from their tokens or their text alone: brackets, commas,
// modifiers, declarators, method headers, directive and continuation lines. Nothing here knows
// the plugin's classes or the project's names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/audit/xojo_source.h"

namespace qvzhost::audit {

// Public, Private, Protected, Global, Shared, Override, Virtual, Final, Dynamic.
bool IsModifier(const XojoToken& t);

// Index just past the bracket matching the one at `open`, or the end.
size_t Matching(std::span<const XojoToken> t, size_t open);

// Top-level pieces of t[from, to) between commas.
std::vector<std::span<const XojoToken>> SplitCommas(std::span<const XojoToken> t, size_t from, size_t to);
// The same into `parts`, which keeps its room from call to call.
void SplitCommas(std::span<const XojoToken> t, size_t from, size_t to, std::vector<std::span<const XojoToken>>& parts);
// How many parts SplitCommas gives, without them.
size_t CountCommaParts(std::span<const XojoToken> t, size_t from, size_t to);

// The number of arguments in the brackets opening at `open`.
size_t ArgumentCount(std::span<const XojoToken> t, size_t open);

// Past "Attributes( ... )" at `i`, or `i`.
size_t SkipAttributes(std::span<const XojoToken> t, size_t i);

// Past the attributes and modifiers a declaration starts with.
size_t SkipAttributesAndModifiers(std::span<const XojoToken> t);

// Whether a method header (its tokens) declares a Constructor.
bool DeclaresConstructor(std::span<const XojoToken> t);

// "external method NAME", "delegate NAME" or "event definition NAME" for a declaration line.
std::string DeclaredName(std::span<const XojoToken> t);

// "name As [New] Type = default" of a property block: the name (empty when there is none) and the
// type's name as spelled (empty when no type follows "As").
struct PropertyShape {
  std::string_view name, type;
};
PropertyShape PropertyDeclaration(std::span<const XojoToken> t);

// "[ByRef] name [()] As [New] Type [= value]", a parameter or one part of a Dim: the name's and
// the type's indices into `p`, and whether "New" comes between. Nothing when there is no name
// or no type after the first "As".
struct DeclaratorShape {
  size_t name = 0, type = 0;
  bool isNew = false;
};
std::optional<DeclaratorShape> ReadDeclarator(std::span<const XojoToken> p);

// The first line of a method, event handler, getter or setter: "[modifiers] Sub NAME(PARAMETERS) As R".
// Header: `keyword` indexes Sub, Function, Get or Set; `parameters` are the top-level pieces
// between the brackets and `close` the index just past them (0 when there are no brackets).
// Statement: a line that is no such header (a block without one). Nothing: attributes and
// modifiers only.
struct HeaderShape {
  enum class Kind : uint8_t { Nothing, Statement, Header };
  Kind kind = Kind::Nothing;
  size_t keyword = 0;
  std::vector<std::span<const XojoToken>> parameters;
  size_t close = 0;
};
HeaderShape ReadHeader(std::span<const XojoToken> t);

// Whether a line is blank or a directive ("#If", "#Pragma").
bool DirectiveOrBlank(std::string_view line);

// Whether the text of a line ends in a "_" of its own (a continuation mark, unless in a comment).
bool EndsInMark(std::string_view line);

}  // namespace qvzhost::audit
