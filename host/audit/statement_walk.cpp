#include "host/audit/statement_walk.h"

#include <algorithm>

#include "host/audit/use_search.h"

namespace qvzhost::audit {

std::span<const XojoToken> StatementTokens(const ItemCode& item, const Statement& s, std::vector<XojoToken>& scratch) {
  if (!s.Text()) return {item.tokens.data() + s.first, s.count};
  scratch.clear();
  for (uint32_t i = 0; i < s.lines; ++i) TokenizeLine(item.Line(s.line + i), s.line + i, scratch);
  return scratch;
}

namespace {

constexpr size_t kNone = StatementReader::kNone;

// Whether a line goes on in the next; only a line ending in "_" is tokenized to tell.
bool Continues(std::string_view line, uint32_t number, std::vector<XojoToken>& scratch) {
  if (!EndsInMark(line)) return false;
  scratch.clear();
  return TokenizeLine(line, number, scratch);
}

// "#If COND Then STATEMENT": the statement, under the state the scanner gave that line.
void OneLineIf(const ItemCode& item, const Block& b, uint32_t line, StatementReader& reader,
               std::vector<XojoToken>& tokens) {
  tokens.clear();
  TokenizeLine(item.Line(line), line, tokens);
  if (tokens.empty() || tokens[0].kind != XojoToken::Kind::Directive || !EqualsNoCase(tokens[0].text, "#If")) return;
  size_t then = 1;
  while (then < tokens.size() && !IsWord(tokens[then], "Then")) ++then;
  if (then + 1 >= tokens.size()) return;
  uint32_t state = 0;
  for (const Block::StateFrom& f : b.states)
    if (f.line <= line) state = f.state;
  const Statement s{Statement::kText, 0, state, line, 1};
  reader.Read(s, std::span<const XojoToken>(tokens).subspan(then + 1));
}

// The body lines of a block, continuation lines joined, each under its #If state.
//
// Lines that cannot hold a use are passed over in bulk: from the next statement on, the first
// place where one may (NextDot, NextAsOrNew) is searched in the text, and only the statement
// around it is read. Statements before it hold none, with the names known now; only a statement
// read adds names. A hit inside a string or a comment is passed over without tokenizing: the
// search goes on after it, from the same statement.
void WalkBody(const ItemCode& item, const Block& b, StatementReader& reader, std::vector<XojoToken>& scratch) {
  if (b.bodyFirst == 0) return;
  const std::string_view text = item.text;
  const auto offset = [&](std::string_view line) { return static_cast<size_t>(line.data() - text.data()); };
  const std::string_view lastLine = item.Line(b.bodyLast);
  const size_t end = offset(lastLine) + lastLine.size();
  size_t state = 0;
  size_t dot = 0, asNew = 0;  // the next hits found, valid from where they were searched
  size_t dotFrom = kNone, asNewFrom = kNone;
  uint64_t dotNames = 0;  // names known when `dot` was searched
  size_t resume = 0;      // past the last hit passed over
  for (uint32_t line = b.bodyFirst; line <= b.bodyLast;) {
    const size_t from = std::max<size_t>(item.lineStarts[line - 1], resume);
    if (dotFrom == kNone || dotFrom > from || (dot != kNone && dot < from) || dotNames != reader.NamesKnown()) {
      dot = reader.NextDot(from, end);
      dotFrom = from;
      dotNames = reader.NamesKnown();
    }
    if (asNewFrom == kNone || asNewFrom > from || (asNew != kNone && asNew < from)) {
      asNew = reader.NextAsOrNew(from, dot == kNone ? end : dot);
      asNewFrom = from;
      if (asNew == kNone && dot != kNone) asNewFrom = kNone;  // searched only up to the dot
    }
    const size_t hit = std::min(dot, asNew);
    if (hit == kNone) return;
    // The line of the hit, and the statement it belongs to: a run of lines ending in "_" before
    // it joins it to the first of them that is no directive.
    const auto upper = std::upper_bound(item.lineStarts.begin() + line, item.lineStarts.begin() + b.bodyLast,
                                        static_cast<uint32_t>(hit));
    const uint32_t hitLine = static_cast<uint32_t>(upper - item.lineStarts.begin());
    const std::string_view hitText = item.Line(hitLine);
    if (const size_t past = PastQuoted(hitText, hit - item.lineStarts[hitLine - 1]); past != kNone) {
      resume = past < hitText.size() ? item.lineStarts[hitLine - 1] + past : item.lineStarts[hitLine];
      continue;
    }
    uint32_t first = hitLine;
    while (first > line && Continues(item.Line(first - 1), first - 1, scratch)) --first;
    while (first < hitLine && DirectiveOrBlank(item.Line(first))) ++first;
    if (DirectiveOrBlank(item.Line(first))) {  // a directive line of its own
      OneLineIf(item, b, hitLine, reader, scratch);
      line = hitLine + 1;
      continue;
    }
    // Its lines are tokenized as they are joined: a line ending in "_" goes on in the next.
    std::vector<XojoToken>& tokens = scratch;
    tokens.clear();
    uint32_t last = first;
    for (;; ++last) {
      const std::string_view lineText = item.Line(last);
      const bool more = TokenizeLine(lineText, last, tokens);
      if (last >= b.bodyLast || !more || !EndsInMark(lineText)) break;
    }
    while (state + 1 < b.states.size() && b.states[state + 1].line <= first) ++state;
    const Statement s{Statement::kText, 0, b.states.empty() ? 0 : b.states[state].state, first, last - first + 1};
    reader.Read(s, tokens);
    line = last + 1;
  }
}

// Whether a text statement has a place the reader may look at (NextDot, NextAsOrNew).
bool MayHold(const ItemCode& item, const Statement& s, const StatementReader& reader) {
  if (s.lines == 0) return true;
  const std::string_view firstLine = item.Line(s.line), lastLine = item.Line(s.line + s.lines - 1);
  const size_t from = static_cast<size_t>(firstLine.data() - item.text.data());
  const size_t end = static_cast<size_t>(lastLine.data() - item.text.data()) + lastLine.size();
  return reader.NextDot(from, end) != kNone || reader.NextAsOrNew(from, end) != kNone;
}

}  // namespace

void WalkCode(const ItemCode& item, const Block& b, StatementReader& reader, std::vector<XojoToken>& scratch) {
  if (b.statements.empty()) return;
  const Statement& first = b.statements[0];
  if (b.kind != Block::Kind::Event && first.Text() && !MayHold(item, first, reader)) {
    // Most first lines ("Sub Work(count As Integer)") declare no name of these types and call
    // nothing of them: passed over untokenized, as a body line would be.
    for (size_t i = 1; i < b.statements.size(); ++i)
      reader.Read(b.statements[i], StatementTokens(item, b.statements[i], scratch));
    WalkBody(item, b, reader, scratch);
    return;
  }
  std::span<const XojoToken> t = StatementTokens(item, first, scratch);
  const HeaderShape shape = ReadHeader(t);
  if (shape.kind == HeaderShape::Kind::Header) {
    reader.Header(first, t, shape);
  } else if (shape.kind == HeaderShape::Kind::Statement) {
    reader.Read(first, t);  // a block without a header line
  }
  for (size_t i = 1; i < b.statements.size(); ++i)
    reader.Read(b.statements[i], StatementTokens(item, b.statements[i], scratch));
  WalkBody(item, b, reader, scratch);
}

}  // namespace qvzhost::audit
