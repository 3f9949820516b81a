/*
 * Collects from one scanned item its name, kind, parent classes, whether it has a constructor and,
 * for a module, its typed properties, copying each into strings so the result does not depend on
 * the item's text.
 */
#include "host/audit/declarations.h"

#include "host/audit/statement_shapes.h"
#include "host/audit/statement_walk.h"

namespace qvzhost::audit {

ItemDeclarations ReadDeclarations(const ItemCode& item) {
  ItemDeclarations d;
  d.name = item.item->name;
  d.kind = item.item->kind;
  std::vector<XojoToken> scratch;
  for (const Statement& s : item.headerLines) {
    auto t = StatementTokens(item, s, scratch);
    if (t.size() >= 2 && IsWord(t[0], "Inherits")) d.inherits.emplace_back(t[1].text);
  }
  // Only a header that spells "Constructor" can declare one.
  const auto mentions = [&](const Statement& s) {
    // A header may run over several lines, so each is searched.
    for (uint32_t i = 0; i < s.lines; ++i) {
      const std::string_view line = item.Line(s.line + i);
      // The cheap test of the first letter spares a full comparison at most positions; 11 is the
      // length of the word. A hit is only a hint, and DeclaresConstructor decides.
      for (size_t at = 0; at + 11 <= line.size(); ++at)
        if ((line[at] | 0x20) == 'c' && EqualsNoCase(line.substr(at, 11), "constructor")) return true;
    }
    return false;
  };
  for (const Block& b : item.blocks) {
    if (b.kind == Block::Kind::Method && !b.statements.empty() && mentions(b.statements[0]) &&
        DeclaresConstructor(StatementTokens(item, b.statements[0], scratch))) {
      d.constructor = true;
      break;
    }
  }
  if (EqualsNoCase(d.kind, "Module")) {
    for (const Block& b : item.blocks) {
      if (b.kind != Block::Kind::Property && b.kind != Block::Kind::ComputedProperty) continue;
      for (const Statement& s : b.statements) {
        const PropertyShape p = PropertyDeclaration(StatementTokens(item, s, scratch));
        // Properties without a named type are left out.
        if (!p.type.empty()) d.moduleProperties.push_back({std::string(p.name), std::string(p.type)});
      }
    }
  }
  return d;
}

}  // namespace qvzhost::audit
