/*
 * Collects from a scanned item the classes its header names, whether one of its methods is a
 * constructor and, for a module alone, its typed properties. Each statement is split into tokens
 * through one scratch vector, so its tokens are used before the next statement is read. Names and
 * types are copied into strings, so the result can outlive the item.
 */
#include "host/audit/declarations.h"

#include <bit>

#include "host/audit/byte_scan.h"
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
  // Only a header that spells "Constructor" can declare one: its "c" or "C" looked for sixteen
  // bytes at a time.
  const auto mentions = [&](const Statement& s) {
    static constexpr std::string_view kWord = "constructor";
    for (uint32_t i = 0; i < s.lines; ++i) {
      const std::string_view line = item.Line(s.line + i);
      // Without this a shorter line would make the unsigned subtraction below wrap.
      if (line.size() < kWord.size()) continue;
      const size_t last = line.size() - kWord.size();  // where the word may start at the latest
      const auto at = [&](size_t k) { return k <= last && EqualsNoCase(line.substr(k, kWord.size()), kWord); };
      const auto* p = reinterpret_cast<const unsigned char*>(line.data());
      // Whole blocks of sixteen first, then the starts left over. With 30 bytes `last` is 19: the
      // first loop covers 0 to 15, the second 16 to 19. With 20 bytes `last` is 9, and `at`
      // refuses the hits beyond it.
      size_t k = 0;
      for (; k + 16 <= line.size(); k += 16)
        for (uint32_t m = bytes::Mask((bytes::Load(p + k) | 0x20) == 'c'); m != 0; m &= m - 1)
          if (at(k + static_cast<size_t>(std::countr_zero(m)))) return true;
      for (; k <= last; ++k)
        if ((line[k] | 0x20) == 'c' && at(k)) return true;
    }
    return false;
  };
  for (const Block& b : item.blocks) {
    // The cheap search runs first, so tokens are made only for a header that holds the word.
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
        if (!p.type.empty()) d.moduleProperties.push_back({std::string(p.name), std::string(p.type)});
      }
    }
  }
  return d;
}

}  // namespace qvzhost::audit
