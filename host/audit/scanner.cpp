#include "host/audit/scanner.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "host/audit/if_stack.h"
#include "host/audit/tag_stack.h"

namespace qvzhost::audit {

static_assert(sizeof(Block) <= 112, "a Block is kept for every block of every item");

namespace {

class Scanner {
 public:
  Scanner(const ProjectItem& item, ItemCode& code, const ConditionContext& context)
      : item_(item), code_(code), context_(context) {}

  // `lineStarts`: of the item's text, as LineStarts gives them.
  void Run(std::vector<uint32_t> lineStarts) {
    code_.states.push_back({});
    code_.conditions.push_back({});
    code_.lineStarts = std::move(lineStarts);
    code_.blocks.reserve(code_.text.size() / 512 + 4);  // about one a method: grown once at most
    code_.states.reserve(code_.text.size() / 256 + 4);  // an #If and its #EndIf a method, about
    const uint32_t count = code_.LineCount();
    for (uint32_t number = 1; number <= count; ++number) {
      if (body_ >= 0 && !continuing_) number = PassBody(number);
      if (number <= count) Line(LineOf(code_.text, code_.lineStarts, number), number);
    }
    if (continuing_) EndStatement();
    for (const OpenTag& t : tags_.Open()) {
      if (t.kind != nullptr) throw Error(t.line, "#tag " + std::string(t.name) + " is never closed");
    }
    if (!ifs_.Empty()) throw Error(ifs_.Top().line, "#If without #EndIf");
    // Kept until the search: the room reserved ahead goes back to this thread's next item.
    code_.blocks.shrink_to_fit();
  }

 private:
  void Line(std::string_view line, uint32_t number) {
    const size_t start = hashAt_ != std::string_view::npos ? hashAt_ : FirstNonBlank(line);
    hashAt_ = std::string_view::npos;
    const bool fresh = !continuing_;                        // a statement starts on this line
    if (!continuing_ && start == std::string_view::npos) {  // a blank line: no statement, none ends
      if (Collecting()) body_ = Body();
      return;
    }
    if (!continuing_ && start != std::string_view::npos) {
      if (line[start] == '#') {
        if (line.size() - start >= 4 && (line[start + 1] | 0x20) == 't' &&
            EqualsNoCase(line.substr(start, 4), "#tag")) {
          Tag(line.substr(start + 4), number);
          body_ = Body();
          return;
        }
      } else if (body_ >= 0) {
        Block& b = code_.blocks[static_cast<size_t>(body_)];
        if (b.bodyFirst == 0) {
          b.bodyFirst = number;
          b.states.push_back({number, state_});
        }
        b.bodyLast = number;
        return;
      }
    }
    if (!Collecting()) return;
    if (!continuing_ && start != std::string_view::npos && tags_.Top().block >= 0 && OneLine(line, start)) {
      // What EndStatement does with the tokens of such a line, without them.
      code_.blocks[static_cast<size_t>(tags_.Top().block)].statements.push_back(
          {Statement::kText, 0, state_, number, 1});
      body_ = Body();
      return;
    }
    if (!continuing_) {
      statementStart_ = static_cast<uint32_t>(code_.tokens.size());
      statementFirst_ = statementLast_ = 0;
      if (line[start] == '#' && RepeatedIf(line.substr(start), number)) {
        keepAll_ = true;
        statementFirst_ = statementLast_ = number;
        body_ = Body();
        return;
      }
      // "#EndIf" or "#Else" alone on its line: what EndStatement does with its one token, without
      // reading the line.
      if (const std::string_view word = AloneDirective(line.substr(start)); !word.empty()) {
        keepAll_ = true;
        statementFirst_ = statementLast_ = number;
        AloneEndIfOrElse(word, number);
        body_ = Body();
        return;
      }
    }
    // Only the tokens a statement is read for are kept: all of an #If, #ElseIf, #Else or #EndIf,
    // the first three of a window's line ("Begin TYPE NAME"), the first two of the item's own
    // lines ("Inherits C"), none of a block's, which stays text.
    size_t keep = 0;
    if (statementFirst_ == 0) {
      const bool hash = start != std::string_view::npos && line[start] == '#';
      keepAll_ = hash && IsIfDirective(line.substr(start));
      keep = keepAll_ ? std::string_view::npos : std::max<size_t>(hash ? 1 : 0, Wanted());  // a directive's word
    } else {
      keep = keepAll_ ? std::string_view::npos
                      : Wanted() - std::min<size_t>(Wanted(), code_.tokens.size() - statementStart_);
    }
    const LineRead read = ReadLineTokens(line, number, code_.tokens, keep);
    if (read.anyToken) {
      if (statementFirst_ == 0) statementFirst_ = number;
      statementLast_ = number;
    }
    continuing_ = read.continues;
    if (!continuing_) {
      const bool alone = fresh && statementFirst_ == number;  // the statement is this line's alone
      madeIf_ = false;
      EndStatement();
      if (madeIf_ && alone) {
        readIfs_[readIfNext_] = {line.substr(start), madeIfCondition_, madeIfTargets_};
        readIfNext_ = (readIfNext_ + 1) % readIfs_.size();
      }
      body_ = Body();
    }
  }

  // A line of the form "#If CONDITION Then", up to its last byte, as one read before in this
  // item: what EndStatement does with its tokens, with the condition's targets kept then.
  bool RepeatedIf(std::string_view text, uint32_t number) {
    if (text.size() < 4 || (text[1] | 0x20) != 'i') return false;
    for (const ReadIf& r : readIfs_) {
      if (r.line.size() != text.size() || std::memcmp(r.line.data(), text.data(), text.size()) != 0) continue;
      OpenIf(number);
      Take(ifs_.Top(), r.targets, r.condition);
      if (tags_.Top().block >= 0)
        code_.blocks[static_cast<size_t>(tags_.Top().block)].states.push_back({number + 1, state_});
      return true;
    }
    return false;
  }

  // The tokens kept of a statement that is no directive, where the line is.
  size_t Wanted() const {
    const OpenTag& top = tags_.Top();
    if (top.block >= 0) return 0;
    return top.Is(Role::Layout) ? 3 : 2;
  }

  // "#If", "#ElseIf", "#Else" or "#EndIf" starts `text`, any case.
  static bool IsIfDirective(std::string_view text) {
    if (text.size() < 3 || text[0] != '#') return false;
    if (const char c = static_cast<char>(text[1] | 0x20); c != 'i' && c != 'e') return false;  // "#If", "#E..."
    text.remove_prefix(1);
    for (std::string_view word : {"If", "ElseIf", "Else", "EndIf"})
      if (StartsWithWord(text, word)) return true;
    return false;
  }

  // The statement `word` ("#EndIf" or "#Else", any case) alone at line `line`.
  void AloneEndIfOrElse(std::string_view word, uint32_t line) {
    const bool endIf = word.size() == 6;
    if (ifs_.Empty()) throw Error(line, endIf ? std::string("#EndIf without #If") : std::string(word) + " without #If");
    if (endIf) {
      ifs_.Pop();
      state_ = State(ifs_.Parent(Flags()));
    } else {
      Branch(ifs_.Top(), {}, true, line);
    }
    if (tags_.Top().block >= 0)
      code_.blocks[static_cast<size_t>(tags_.Top().block)].states.push_back({line + 1, state_});
  }

  // "#EndIf" or "#Else" (any case) when `text` is that and blanks, else empty.
  static std::string_view AloneDirective(std::string_view text) {
    if (text.size() < 5 || text[0] != '#' || (text[1] | 0x20) != 'e') return {};
    size_t size = 0;  // of the directive's word, "#" included
    if (text.size() >= 6 && EqualsNoCase(text.substr(1, 5), "EndIf"))
      size = 6;
    else if (EqualsNoCase(text.substr(1, 4), "Else"))
      size = 5;
    else
      return {};
    for (size_t i = size; i < text.size(); ++i)
      if (text[i] != ' ' && text[i] != '\t') return {};
    return text.substr(0, size);
  }

  // `text` starts with the name `word`, any case, and no longer name.
  static bool StartsWithWord(std::string_view text, std::string_view word) {
    return text.size() >= word.size() && EqualsNoCase(text.substr(0, word.size()), word) &&
           (text.size() == word.size() || !InXojoName(static_cast<unsigned char>(text[word.size()])));
  }

  // Inside a method or event, from line `number` on: only lines that start with "#" (a directive
  // or the block's end) are read one by one; the lines before the next of them are body lines,
  // blank or not. Gives the number of that line (past the last line when there is none).
  uint32_t PassBody(uint32_t number) {
    const std::vector<uint32_t>& starts = code_.lineStarts;
    const uint32_t count = code_.LineCount();
    const char* const base = code_.text.data();
    const size_t end = starts[count];
    uint32_t next = count + 1;
    uint32_t line = number;  // of the last "#" found: the next is on it or after it, mostly a few lines on
    for (size_t at = starts[number - 1]; at < end;) {
      const void* found = std::memchr(base + at, '#', end - at);
      if (found == nullptr) break;
      const auto hash = static_cast<uint32_t>(static_cast<const char*>(found) - base);
      while (line + 4 <= count && starts[line + 3] <= hash) line += 4;
      while (line < count && starts[line] <= hash) ++line;
      if (BlanksBetween(starts[line - 1], hash)) {  // the "#" starts its line
        next = line;
        hashAt_ = hash - starts[line - 1];
        break;
      }
      at = hash + 1;
    }
    // Blank lines are no body lines; the others are from the first of them to the last.
    uint32_t first = number, last = next - 1;
    while (first <= last && Blank(first)) ++first;
    while (last > first && Blank(last)) --last;
    if (first <= last) {
      Block& b = code_.blocks[static_cast<size_t>(body_)];
      if (b.bodyFirst == 0) {
        b.bodyFirst = first;
        b.states.push_back({first, state_});
      }
      b.bodyLast = last;
    }
    return next;
  }

  // Whether the bytes of the text from `from` to `to` are all blanks (space or tab).
  bool BlanksBetween(size_t from, size_t to) const {
    const char* p = code_.text.data() + from;
    const char* const end = code_.text.data() + to;
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    return p == end;
  }

  // Whether line `number` holds blanks only.
  bool Blank(uint32_t number) const {
    const char* p = code_.text.data() + code_.lineStarts[number - 1];
    const char* end = code_.text.data() + code_.lineStarts[number];
    if (end > p && end[-1] == '\n') --end;
    if (end > p && end[-1] == '\r') --end;
    if (end > p && end[-1] != ' ' && end[-1] != '\t') return false;  // most lines end so
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    return p == end;
  }

  // Whether a line, outside a window's layout, is a statement of its own that starts with a name:
  // it starts with a letter, does not start with "Rem" and has no "_" that could go on in the
  // next line.
  bool OneLine(std::string_view line, size_t start) const {
    const OpenTag& top = tags_.Top();
    if (top.Is(Role::Layout)) return false;
    if (!IsAsciiLetter(line[start])) return false;
    size_t end = start + 1;
    while (end < line.size() && line[end] != '_' && InXojoName(static_cast<unsigned char>(line[end]))) ++end;
    if (end < line.size() && line[end] == '_') return false;
    if (end - start == 3 && EqualsNoCase(line.substr(start, 3), "rem")) return false;
    return std::memchr(line.data() + end, '_', line.size() - end) == nullptr;
  }

  InputError Error(uint32_t line, const std::string& what) const {
    return InputError{item_.file + " line " + std::to_string(line) + ": " + what};
  }

  // After its first line (Sub, Function, Get, Set), a method or event is body text: the block
  // whose body the lines are, or -1.
  int Body() const {
    if (tags_.Empty()) return -1;
    const int block = tags_.Top().block;
    if (block < 0) return -1;
    const Block& b = code_.blocks[static_cast<size_t>(block)];
    return b.Code() && !b.statements.empty() ? block : -1;
  }

  // Lines are kept inside code and property blocks, in the item's own header and in windows.
  bool Collecting() const {
    if (tags_.Empty()) return false;
    const OpenTag& top = tags_.Top();
    if (top.block >= 0) return true;
    return top.Is(Role::Item) || top.Is(Role::Layout);
  }

  Targets Flags() const { return tags_.Flags(); }

  // "CompatibilityFlags = EXPRESSION" in a tag line's rest, up to a "," outside brackets; true when there is one.
  bool CompatibilityFlags(std::string_view rest, uint32_t line, Targets& flags, uint32_t& undecided) {
    static constexpr std::string_view kWord = "CompatibilityFlags";
    if (rest.size() < kWord.size()) return false;
    const size_t last = rest.size() - kWord.size();  // where the word may start at the latest
    size_t at = 0;
    for (;; ++at) {
      while (at <= last && (rest[at] | 0x20) != 'c') ++at;  // the first "c" or "C"
      if (at > last) return false;
      if (EqualsNoCase(rest.substr(at, kWord.size()), kWord) &&
          (at == 0 || !InXojoName(static_cast<unsigned char>(rest[at - 1]))))
        break;
    }
    rest.remove_prefix(at + kWord.size());
    const size_t eq = rest.find_first_not_of(" \t");
    if (eq == std::string_view::npos || rest[eq] != '=') return false;
    std::vector<XojoToken> tokens;
    TokenizeLine(rest.substr(eq + 1), line, tokens);
    size_t end = 0;
    for (size_t depth = 0; end < tokens.size(); ++end) {
      if (IsOp(tokens[end], "(")) ++depth;
      if (IsOp(tokens[end], ")") && depth > 0) --depth;
      if (depth == 0 && IsOp(tokens[end], ",")) break;
    }
    const std::span<const XojoToken> condition(tokens.data(), end);
    const Targets c = Evaluate(condition, line);
    if (c.Any(Tri::Unknown) && !(flags == kNowhere)) {
      code_.conditions.push_back({"CompatibilityFlags = " + ConditionText(condition), undecided});
      undecided = static_cast<uint32_t>(code_.conditions.size() - 1);
    }
    flags = And(flags, c);
    return true;
  }

  // The name after "#tag" and, for "#tag Events NAME", the control's name.
  static std::string_view Word(std::string_view& rest) {
    static constexpr auto kInWord = [] {
      std::array<bool, 256> t{};
      for (int c = 0; c < 256; ++c)
        t[static_cast<size_t>(c)] =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
      return t;
    }();
    size_t a = 0;
    while (a < rest.size() && (rest[a] == ' ' || rest[a] == '\t' || rest[a] == ',')) ++a;
    size_t b = a;
    while (b < rest.size() && kInWord[static_cast<unsigned char>(rest[b])]) ++b;
    const std::string_view w = rest.substr(a, b - a);
    rest.remove_prefix(b);
    return w;
  }

  // Whether `rest` starts with the bytes of `word` and then a byte that is not in a tag's name.
  static bool StartsWithName(std::string_view rest, std::string_view word) {
    if (word.empty() || rest.size() < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)  // a few bytes: no call
      if (rest[i] != word[i]) return false;
    return rest.size() == word.size() || !InTagName(static_cast<unsigned char>(rest[word.size()]));
  }
  static bool InTagName(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }

  void Tag(std::string_view rest, uint32_t line) {
    // Most tag lines open the kind opened last ("#tag Method") or close the innermost tag
    // ("#tag EndMethod") in the same spelling: those names are compared as bytes, their kind
    // not looked up again.
    size_t a = 0;
    while (a < rest.size() && (rest[a] == ' ' || rest[a] == '\t' || rest[a] == ',')) ++a;
    const std::string_view from = rest.substr(a);
    if (!tags_.Empty() && from.size() > 3 && from[0] == 'E' && from[1] == 'n' && from[2] == 'd' &&
        StartsWithName(from.substr(3), tags_.Top().name)) {
      Close(from.substr(3, tags_.Top().name.size()), line, true);
      return;
    }
    std::string_view name;
    const TagKind* kind = nullptr;
    if (StartsWithName(from, lastName_)) {
      name = from.substr(0, lastName_.size());
      rest = from.substr(name.size());
      kind = lastKind_;
    } else {
      name = Word(rest);
      if (name.empty()) throw Error(line, "#tag without a name");
      // No kind's name starts with "End" (kNoKindStartsWithEnd): "#tag EndNAME" closes NAME.
      if (name.size() > 3 && EqualsNoCase(name.substr(0, 3), "End")) {
        Close(name.substr(3), line, false);
        return;
      }
      kind = KindOf(name);
      lastName_ = name;
      lastKind_ = kind;
    }
    if (kind != nullptr && kind->role == Role::Line) {
      // "#tag CompatibilityFlags = ..." applies to what holds it.
      const std::string_view whole(name.data(), static_cast<size_t>(rest.data() + rest.size() - name.data()));
      if (!tags_.Empty() && EqualsNoCase(name, "CompatibilityFlags") &&
          CompatibilityFlags(whole, line, tags_.Top().flags, tags_.Top().undecided) && ifs_.Empty())
        state_ = State(Flags());
      return;
    }
    if (kind == nullptr && !InText()) Unknown(name);
    int block = -1;
    // Inside notes, view properties and the like nothing is code, whatever its tag.
    if (kind != nullptr && kind->MakesBlock() && !InText()) {
      Block& b = code_.blocks.emplace_back();  // made in place: a block is large
      b.kind = kind->block;
      b.line = line;
      if (b.kind == Block::Kind::Event && !control_.empty()) {
        b.controlAt = static_cast<uint32_t>(control_.data() - code_.text.data());
        b.controlSize = static_cast<uint32_t>(control_.size());
      }
      block = static_cast<int>(code_.blocks.size() - 1);
    }
    if (kind != nullptr && kind->role == Role::Group) control_ = Word(rest);  // "#tag Events NAME"
    Targets flags = Flags();
    uint32_t undecided = tags_.Undecided();
    CompatibilityFlags(rest, line, flags, undecided);
    tags_.Push({name, line, kind, block, flags, undecided});
    if (ifs_.Empty()) state_ = State(flags);
  }

  bool InText() const { return tags_.InText(); }

  void Unknown(std::string_view name) {
    for (const std::string& t : code_.unknownTags)
      if (EqualsNoCase(t, name)) return;
    code_.unknownTags.emplace_back(name);
  }

  // `innermost`: the innermost tag is `name`, as CloseUnknownUpTo finds it at once.
  void Close(std::string_view name, uint32_t line, bool innermost) {
    if (!innermost && !tags_.CloseUnknownUpTo(name)) {
      if (tags_.Innermost(name) != nullptr)
        throw Error(tags_.Top().line, "#tag " + std::string(tags_.Top().name) + " is never closed (#tag End" +
                                          std::string(name) + " follows at line " + std::to_string(line) + ")");
      throw Error(line, "#tag End" + std::string(name) + " without #tag " + std::string(name));
    }
    if (continuing_) EndStatement();
    if (tags_.Top().block >= 0 && !ifs_.Empty())
      throw Error(ifs_.Top().line,
                  "#If without #EndIf before the #tag End" + std::string(name) + " of line " + std::to_string(line));
    if (tags_.Top().Is(Role::Group)) control_ = {};  // the tag of `name`, "Events"
    tags_.Pop();
    if (ifs_.Empty()) state_ = State(Flags());
  }

  std::string ConditionText(std::span<const XojoToken> c) const {
    if (c.empty()) return {};
    const XojoToken& a = c.front();
    const XojoToken& b = c.back();
    if (a.line == b.line) return std::string(a.text.data(), b.text.data() + b.text.size());
    std::string s;
    for (const XojoToken& t : c) {
      if (!s.empty()) s += ' ';
      s.append(t.text);
    }
    return s;
  }

  uint32_t Undecided() const { return ifs_.Empty() ? tags_.Undecided() : ifs_.Top().undecided; }

  uint32_t State(const Targets& targets) { return State(targets, Undecided()); }
  uint32_t State(const Targets& targets, uint32_t undecided) {
    const CompileState s{targets, undecided};
    const CompileState& last = code_.states.back();
    if (last.targets == s.targets && last.undecided == s.undecided)
      return static_cast<uint32_t>(code_.states.size() - 1);
    code_.states.push_back(s);
    return static_cast<uint32_t>(code_.states.size() - 1);
  }

  Targets Evaluate(std::span<const XojoToken> condition, uint32_t line) {
    // A condition of one line is its text from its first token to its last, blanks between them:
    // the same text is the same condition.
    std::string_view text;
    if (!condition.empty() && condition.front().line == condition.back().line) {
      const std::string_view a = condition.front().text, b = condition.back().text;
      text = std::string_view(a.data(), static_cast<size_t>(b.data() + b.size() - a.data()));
      for (const Decided& d : decided_)
        if (d.text.size() == text.size() && d.text == text) return d.targets;
    }
    bool tooDeep = false;
    const Targets t = EvaluateCondition(condition, context_, &tooDeep);
    if (tooDeep) throw Error(line, "the condition nests brackets deeper than " + std::to_string(kMaxConditionDepth));
    if (!text.empty()) {
      decided_[decidedNext_] = {text, t};
      decidedNext_ = (decidedNext_ + 1) % decided_.size();
    }
    return t;
  }

  void Branch(IfFrame& f, std::span<const XojoToken> condition, bool isElse, uint32_t line) {
    Targets c = kEverywhere;
    if (!isElse) {
      c = Evaluate(condition, line);
      // Only what still matters: a branch already false everywhere cannot make this one undecided.
      if (c.Any(Tri::Unknown) && f.Open()) {
        code_.conditions.push_back({ConditionText(condition), f.undecided});
        f.undecided = static_cast<uint32_t>(code_.conditions.size() - 1);
      }
    }
    f.Take(c);
    state_ = State(f.current, f.undecided);
  }

  // Branch for the condition of one line `condition`, whose targets are `c`.
  void Take(IfFrame& f, const Targets& c, std::string_view condition) {
    if (c.Any(Tri::Unknown) && f.Open()) {
      code_.conditions.push_back({std::string(condition), f.undecided});
      f.undecided = static_cast<uint32_t>(code_.conditions.size() - 1);
    }
    f.Take(c);
    state_ = State(f.current, f.undecided);
  }

  // Opens the frame of an #If block at line `line`.
  void OpenIf(uint32_t line) {
    if (ifs_.Depth() >= kMaxIfDepth) throw Error(line, "#If blocks nest deeper than " + std::to_string(kMaxIfDepth));
    const Targets parent = ifs_.Parent(Flags());
    ifs_.Push({parent, kNowhere, parent, Undecided(), line});
  }

  // Handles #If, #ElseIf, #Else and #EndIf; true when the statement was one.
  bool Directive(std::span<const XojoToken> t) {
    const XojoToken& d = t[0];
    auto condition = [&](size_t from) {
      size_t end = t.size();
      if (end > from && IsWord(t[end - 1], "Then")) --end;
      return t.subspan(from, end - from);
    };
    if (EqualsNoCase(d.text, "#If")) {
      // "#If TargetWin32 Then Return x": the statement after Then alone is under the condition.
      for (size_t k = 1; k + 1 < t.size(); ++k) {
        if (!IsWord(t[k], "Then")) continue;
        const Targets parent = ifs_.Parent(Flags());
        IfFrame f{parent, kNowhere, parent, Undecided(), d.line};
        const uint32_t outer = state_;
        Branch(f, t.subspan(1, k - 1), false, d.line);
        singleLine_ = state_;
        state_ = outer;
        return true;
      }
      OpenIf(d.line);
      const std::span<const XojoToken> c = condition(1);
      if (c.empty() || c.front().line != c.back().line) {
        Branch(ifs_.Top(), c, false, d.line);
        return true;
      }
      const Targets targets = Evaluate(c, d.line);
      const std::string_view a = c.front().text, b = c.back().text;
      const std::string_view text(a.data(), static_cast<size_t>(b.data() + b.size() - a.data()));
      Take(ifs_.Top(), targets, text);
      madeIf_ = true;  // kept for the same line again when it is the statement's only line
      madeIfCondition_ = text;
      madeIfTargets_ = targets;
    } else if (EqualsNoCase(d.text, "#ElseIf") || EqualsNoCase(d.text, "#Else")) {
      if (ifs_.Empty()) throw Error(d.line, std::string(d.text) + " without #If");
      const bool elseIf = EqualsNoCase(d.text, "#ElseIf") || (t.size() > 1 && IsWord(t[1], "If"));
      Branch(ifs_.Top(), condition(EqualsNoCase(d.text, "#ElseIf") ? 1 : 2), !elseIf, d.line);
    } else if (EqualsNoCase(d.text, "#EndIf")) {
      if (ifs_.Empty()) throw Error(d.line, "#EndIf without #If");
      ifs_.Pop();
      state_ = State(ifs_.Parent(Flags()));
    } else {
      return false;  // #Pragma and the like
    }
    return true;
  }

  void EndStatement() {
    continuing_ = false;
    if (statementFirst_ == 0) return;  // no token
    const uint32_t count = static_cast<uint32_t>(code_.tokens.size()) - statementStart_;
    std::span<const XojoToken> t(code_.tokens.data() + statementStart_, count);
    if (count > 0 && t[0].kind == XojoToken::Kind::Directive) {
      const uint32_t line = t[0].line;
      singleLine_ = kNoState;
      if (Directive(t) && tags_.Top().block >= 0) {
        Block& b = code_.blocks[static_cast<size_t>(tags_.Top().block)];
        if (singleLine_ != kNoState) {  // its statement is a body line, read by the use finder
          if (b.bodyFirst == 0) b.bodyFirst = line;
          b.bodyLast = std::max(b.bodyLast, line);
          b.states.push_back({line, singleLine_});
        }
        b.states.push_back({line + 1, state_});
      }
      code_.tokens.resize(statementStart_);
      return;
    }
    // Statements keep their lines, tokenized again when the audit looks at them: a token takes
    // more memory than the text it views. A control keeps "Begin TYPE NAME", a line of the item
    // itself its first two tokens ("Inherits C").
    const OpenTag& top = tags_.Top();
    if (top.block >= 0) {
      code_.blocks[static_cast<size_t>(top.block)].statements.push_back(
          {Statement::kText, 0, state_, statementFirst_, statementLast_ - statementFirst_ + 1});
    } else if (top.Is(Role::Layout)) {
      if (count >= 3 && IsWord(t[0], "Begin") && t[1].kind == XojoToken::Kind::Identifier &&
          t[2].kind == XojoToken::Kind::Identifier) {
        code_.controls.push_back({statementStart_ + 1});
        code_.tokens.resize(statementStart_ + 3);
        return;
      }
    } else {
      code_.headerLines.push_back(
          {statementStart_, count, state_, statementFirst_, statementLast_ - statementFirst_ + 1});
      return;
    }
    code_.tokens.resize(statementStart_);
  }

  const ProjectItem& item_;
  ItemCode& code_;
  const ConditionContext& context_;
  TagStack tags_;
  IfStack ifs_;
  std::string_view control_;                         // of "#tag Events NAME", in the item's text
  uint32_t statementStart_ = 0;                      // its first token kept in code_.tokens
  uint32_t statementFirst_ = 0, statementLast_ = 0;  // the lines of its first and last token; 0: none yet
  bool keepAll_ = false;                             // it is an #If, #ElseIf, #Else or #EndIf
  int body_ = -1;                                    // see Body
  uint32_t state_ = 0;
  static constexpr uint32_t kNoState = ~uint32_t{0};
  uint32_t singleLine_ = kNoState;  // the state of a one-line #If's statement
  // The last conditions decided in this item, by their text: a project repeats its few
  // conditions ("TargetWindows") in method after method.
  struct Decided {
    std::string_view text;
    Targets targets;
  };
  std::array<Decided, 8> decided_{};
  size_t decidedNext_ = 0;
  bool continuing_ = false;
  size_t hashAt_ = std::string_view::npos;  // where PassBody found the "#" that starts the next line, or npos
  // The last "#If CONDITION Then" lines of this item read alone, from "#" to their last byte.
  struct ReadIf {
    std::string_view line, condition;
    Targets targets;
  };
  std::array<ReadIf, 4> readIfs_{};
  size_t readIfNext_ = 0;
  bool madeIf_ = false;  // EndStatement read such an #If: its condition's text and targets
  std::string_view madeIfCondition_;
  Targets madeIfTargets_;
  std::string_view lastName_;  // the name of the last tag opened whose kind was looked up, and its kind
  const TagKind* lastKind_ = nullptr;
};

}  // namespace

ItemCode ScanItemText(const ProjectItem& item, std::shared_ptr<const FileText> file, const ConditionContext& context) {
  ItemCode code;
  code.item = &item;
  code.text = file->View();
  code.file = std::move(file);
  const auto notUtf8 = [&](const Utf8Fault& fault) {
    return InputError{item.file + " line " + std::to_string(fault.line) +
                      " is not UTF-8 (an older project may be in MacRoman): open the project in a current Xojo and "
                      "save it again, or convert the file to UTF-8"};
  };
  if (code.text.size() >= UINT32_MAX) {
    if (auto fault = FindUtf8Fault(code.text)) throw notUtf8(*fault);
    throw InputError{item.file + " is larger than 4 GiB"};
  }
  // One pass over the bytes finds the line starts, a byte that is not UTF-8 and a NUL byte.
  TextBytes bytes = ReadTextBytes(code.text);
  if (bytes.fault) throw notUtf8(*bytes.fault);
  if (bytes.nul) {
    const char* at = code.text.data() + *bytes.nul;
    throw InputError{item.file + " line " + std::to_string(std::count(code.text.data(), at, '\n') + 1) +
                     " holds a NUL byte, which a text item never holds: a damaged file? Open the project in Xojo "
                     "and save it again"};
  }
  Scanner(item, code, context).Run(std::move(bytes.lineStarts));
  return code;
}

std::vector<std::string> ItemCode::Undecided(uint32_t state) const {
  std::vector<std::string> texts;
  for (uint32_t c = states[state].undecided; c != 0; c = conditions[c].outer) texts.push_back(conditions[c].text);
  std::reverse(texts.begin(), texts.end());
  return texts;
}

}  // namespace qvzhost::audit
