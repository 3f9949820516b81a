#include "host/audit/scanner.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace qvzhost::audit {

namespace {

// Tags that open a block closed by "#tag End" + name.
constexpr std::string_view kBlockTags[] = {"Class",
                                           "Module",
                                           "Interface",
                                           "Window",
                                           "WindowCode",
                                           "Menu",
                                           "Toolbar",
                                           "Method",
                                           "Event",
                                           "Events",
                                           "MenuHandler",
                                           "Property",
                                           "ComputedProperty",
                                           "Getter",
                                           "Setter",
                                           "Note",
                                           "Constant",
                                           "Enum",
                                           "Structure",
                                           "ViewBehavior",
                                           "ViewProperty",
                                           "Hook",
                                           "DelegateDeclaration",
                                           "ExternalMethod",
                                           "WebPage",
                                           "WebPageCode",
                                           "WebSession",
                                           "WebContainerControl",
                                           "ContainerControl",
                                           "MenuItem",
                                           "ToolItem",
                                           "FileTypeSet"};
// Tags that stand alone.
constexpr std::string_view kLineTags[] = {"Instance", "EnumValues", "ViewBehaviorProperty"};

// The layout part of a window-like item, where "Begin TYPE NAME" places a control.
constexpr std::string_view kLayoutTags[] = {"Window",  "DesktopWindow", "ContainerControl", "DesktopContainer",
                                            "WebPage", "WebContainer",  "MobileScreen",     "iOSView"};

bool OneOf(std::string_view word, std::span<const std::string_view> list) {
  for (auto w : list)
    if (w.size() == word.size() && EqualsNoCase(word, w)) return true;
  return false;
}

bool IsLayout(std::string_view tag) { return OneOf(tag, kLayoutTags); }

struct OpenTag {
  std::string_view name;
  uint32_t line;
  bool known;
  int block;  // index into blocks, or -1
};

struct IfFrame {
  Targets parent, taken, current;
  size_t outerTexts;  // undecided texts of the enclosing frames
  std::vector<std::string> texts;
  uint32_t line;
};

class Scanner {
 public:
  Scanner(const ProjectItem& item, ItemCode& code) : item_(item), code_(code) {}

  void Run() {
    code_.states.push_back({});
    code_.lineStarts = LineStarts(code_.text);
    code_.blocks.reserve(code_.text.size() / 512 + 4);  // about one a method: grown once at most
    const uint32_t count = code_.LineCount();
    for (uint32_t number = 1; number <= count; ++number) {
      if (body_ >= 0 && !continuing_) number = PassBody(number);
      if (number <= count) Line(code_.Line(number), number);
    }
    if (continuing_) EndStatement();
    for (const OpenTag& t : tags_) {
      if (t.known) throw Error(t.line, "#tag " + std::string(t.name) + " is never closed");
    }
  }

 private:
  void Line(std::string_view line, uint32_t number) {
    const size_t start = FirstNonBlank(line);
    if (!continuing_ && start != std::string_view::npos) {
      if (line[start] == '#') {
        if (line.size() - start >= 4 && EqualsNoCase(line.substr(start, 4), "#tag")) {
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
    if (!continuing_ && start != std::string_view::npos && OneLine(line, start)) {
      // What EndStatement does with the tokens of such a line, without them.
      const Statement s{Statement::kText, 0, state_, number, 1};
      const int block = tags_.back().block;
      if (block >= 0)
        code_.blocks[static_cast<size_t>(block)].statements.push_back(s);
      else
        code_.headerLines.push_back(s);
      body_ = Body();
      return;
    }
    if (!continuing_) statementStart_ = static_cast<uint32_t>(code_.tokens.size());
    continuing_ = TokenizeLine(line, number, code_.tokens);
    if (!continuing_) {
      EndStatement();
      body_ = Body();
    }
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
    for (size_t at = starts[number - 1]; at < end;) {
      const void* found = std::memchr(base + at, '#', end - at);
      if (found == nullptr) break;
      const auto hash = static_cast<uint32_t>(static_cast<const char*>(found) - base);
      const uint32_t line = static_cast<uint32_t>(
          std::upper_bound(starts.begin() + number, starts.begin() + count, hash) - starts.begin());
      const std::string_view text = code_.Line(line);
      if (FirstNonBlank(text) == hash - starts[line - 1]) {
        next = line;
        break;
      }
      at = hash + 1;
    }
    // Blank lines are no body lines; the others are from the first of them to the last.
    uint32_t first = number, last = next - 1;
    while (first <= last && FirstNonBlank(code_.Line(first)) == std::string_view::npos) ++first;
    while (last > first && FirstNonBlank(code_.Line(last)) == std::string_view::npos) --last;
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

  // Whether a line, outside a window's layout, is a statement of its own that starts with a name:
  // it starts with a letter, does not start with "Rem" and has no "_" that could go on in the
  // next line.
  bool OneLine(std::string_view line, size_t start) const {
    const OpenTag& top = tags_.back();
    if (top.block < 0 && IsLayout(top.name)) return false;
    if (!IsAsciiLetter(line[start])) return false;
    size_t end = start + 1;
    while (end < line.size() && line[end] != '_' && InName(static_cast<unsigned char>(line[end]))) ++end;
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
    if (tags_.empty()) return -1;
    const int block = tags_.back().block;
    if (block < 0) return -1;
    const Block& b = code_.blocks[static_cast<size_t>(block)];
    return b.Code() && !b.statements.empty() ? block : -1;
  }

  // Lines are kept inside code and property blocks, in the item's own header and in windows.
  bool Collecting() const {
    if (tags_.empty()) return false;
    const OpenTag& top = tags_.back();
    if (top.block >= 0) return true;
    return OneOf(top.name, kHeaderTags) || IsLayout(top.name);
  }
  static constexpr std::string_view kHeaderTags[] = {"Class", "Module", "Interface", "WindowCode", "WebPageCode"};

  // The name after "#tag" and, for "#tag Events NAME", the control's name.
  static std::string_view Word(std::string_view& rest) {
    size_t a = 0;
    while (a < rest.size() && (rest[a] == ' ' || rest[a] == '\t' || rest[a] == ',')) ++a;
    size_t b = a;
    while (b < rest.size() && (IsAsciiLetter(rest[b]) || IsAsciiDigit(rest[b]) || rest[b] == '_')) ++b;
    const std::string_view w = rest.substr(a, b - a);
    rest.remove_prefix(b);
    return w;
  }

  void Tag(std::string_view rest, uint32_t line) {
    const std::string_view name = Word(rest);
    if (name.empty()) throw Error(line, "#tag without a name");
    if (name.size() > 3 && EqualsNoCase(name.substr(0, 3), "End")) {
      Close(name.substr(3), line);
      return;
    }
    if (OneOf(name, kLineTags)) return;
    int block = -1;
    static constexpr std::pair<std::string_view, Block::Kind> kKinds[] = {
        {"Method", Block::Kind::Method},
        {"Event", Block::Kind::Event},
        {"MenuHandler", Block::Kind::MenuHandler},
        {"Getter", Block::Kind::Getter},
        {"Setter", Block::Kind::Setter},
        {"Property", Block::Kind::Property},
        {"ComputedProperty", Block::Kind::ComputedProperty}};
    for (const auto& [word, kind] : kKinds) {
      if (EqualsNoCase(name, word)) {
        Block b;
        b.kind = kind;
        b.line = line;
        if (kind == Block::Kind::Event) b.control = control_;
        code_.blocks.push_back(std::move(b));
        block = static_cast<int>(code_.blocks.size() - 1);
      }
    }
    if (EqualsNoCase(name, "Events")) control_ = std::string(Word(rest));
    tags_.push_back({name, line, OneOf(name, kBlockTags), block});
  }

  void Close(std::string_view name, uint32_t line) {
    while (!tags_.empty() && !EqualsNoCase(tags_.back().name, name) && !tags_.back().known) tags_.pop_back();
    if (tags_.empty() || !EqualsNoCase(tags_.back().name, name)) {
      for (const OpenTag& t : tags_) {
        if (EqualsNoCase(t.name, name))
          throw Error(tags_.back().line, "#tag " + std::string(tags_.back().name) + " is never closed (#tag End" +
                                             std::string(name) + " follows at line " + std::to_string(line) + ")");
      }
      throw Error(line, "#tag End" + std::string(name) + " without #tag " + std::string(name));
    }
    if (continuing_) EndStatement();
    if (tags_.back().block >= 0 && !ifs_.empty())
      throw Error(ifs_.back().line,
                  "#If without #EndIf before the #tag End" + std::string(name) + " of line " + std::to_string(line));
    if (EqualsNoCase(name, "Events")) control_.clear();
    tags_.pop_back();
  }

  std::string ConditionText(std::span<const Token> c) const {
    if (c.empty()) return {};
    const Token& a = c.front();
    const Token& b = c.back();
    if (a.line == b.line) return std::string(a.text.data(), b.text.data() + b.text.size());
    std::string s;
    for (const Token& t : c) {
      if (!s.empty()) s += ' ';
      s.append(t.text);
    }
    return s;
  }

  uint32_t State(const Targets& targets) {
    CompileState s{targets, {}};
    for (const IfFrame& f : ifs_) s.undecided.insert(s.undecided.end(), f.texts.begin(), f.texts.end());
    if (!code_.states.empty()) {
      const CompileState& last = code_.states.back();
      if (last.targets == s.targets && last.undecided == s.undecided)
        return static_cast<uint32_t>(code_.states.size() - 1);
    }
    code_.states.push_back(std::move(s));
    return static_cast<uint32_t>(code_.states.size() - 1);
  }

  void Branch(IfFrame& f, std::span<const Token> condition, bool isElse) {
    Targets c{Tri::True, Tri::True};
    if (!isElse) {
      c = EvaluateCondition(condition);
      if (c.windows == Tri::Unknown || c.linux_ == Tri::Unknown) {
        // Only what still matters: a branch already false everywhere cannot make this one undecided.
        if (!(And(f.parent, Not(f.taken)) == Targets{Tri::False, Tri::False}))
          f.texts.push_back(ConditionText(condition));
      }
    }
    f.current = And(f.parent, And(Not(f.taken), c));
    f.taken = Or(f.taken, c);
    state_ = State(f.current);
  }

  // Handles #If, #ElseIf, #Else and #EndIf; true when the statement was one.
  bool Directive(std::span<const Token> t) {
    const Token& d = t[0];
    auto condition = [&](size_t from) {
      size_t end = t.size();
      if (end > from && IsWord(t[end - 1], "Then")) --end;
      return t.subspan(from, end - from);
    };
    if (EqualsNoCase(d.text, "#If")) {
      const Targets parent = ifs_.empty() ? code_.states[0].targets : ifs_.back().current;
      ifs_.push_back({parent, {Tri::False, Tri::False}, parent, 0, {}, d.line});
      Branch(ifs_.back(), condition(1), false);
    } else if (EqualsNoCase(d.text, "#ElseIf") || EqualsNoCase(d.text, "#Else")) {
      if (ifs_.empty()) throw Error(d.line, std::string(d.text) + " without #If");
      const bool elseIf = EqualsNoCase(d.text, "#ElseIf") || (t.size() > 1 && IsWord(t[1], "If"));
      Branch(ifs_.back(), condition(EqualsNoCase(d.text, "#ElseIf") ? 1 : 2), !elseIf);
    } else if (EqualsNoCase(d.text, "#EndIf")) {
      if (ifs_.empty()) throw Error(d.line, "#EndIf without #If");
      ifs_.pop_back();
      state_ = ifs_.empty() ? 0 : State(ifs_.back().current);
    } else {
      return false;  // #Pragma and the like
    }
    return true;
  }

  void EndStatement() {
    continuing_ = false;
    const uint32_t count = static_cast<uint32_t>(code_.tokens.size()) - statementStart_;
    if (count == 0) return;
    std::span<const Token> t(code_.tokens.data() + statementStart_, count);
    if (t[0].kind == Token::Kind::Directive) {
      const uint32_t line = t[0].line;
      if (Directive(t) && tags_.back().block >= 0) {
        Block& b = code_.blocks[static_cast<size_t>(tags_.back().block)];
        b.states.push_back({line + 1, state_});
      }
      code_.tokens.resize(statementStart_);
      return;
    }
    // Statements keep their lines, tokenized again when the audit looks at them: a token takes
    // more memory than the text it views. A control keeps "Begin TYPE NAME".
    const Statement s{Statement::kText, 0, state_, t[0].line, t.back().line - t[0].line + 1};
    const OpenTag& top = tags_.back();
    if (top.block >= 0) {
      code_.blocks[static_cast<size_t>(top.block)].statements.push_back(s);
    } else if (IsLayout(top.name)) {
      if (count >= 3 && IsWord(t[0], "Begin") && t[1].kind == Token::Kind::Identifier &&
          t[2].kind == Token::Kind::Identifier) {
        code_.controls.push_back({statementStart_ + 1});
        code_.tokens.resize(statementStart_ + 3);
        return;
      }
    } else {
      code_.headerLines.push_back(s);
    }
    code_.tokens.resize(statementStart_);
  }

  const ProjectItem& item_;
  ItemCode& code_;
  std::vector<OpenTag> tags_;
  std::vector<IfFrame> ifs_;
  std::string control_;
  uint32_t statementStart_ = 0;
  int body_ = -1;  // see Body
  uint32_t state_ = 0;
  bool continuing_ = false;
};

}  // namespace

ItemCode ScanItemText(const ProjectItem& item, std::shared_ptr<const FileText> file) {
  ItemCode code;
  code.item = &item;
  code.text = file->View();
  code.file = std::move(file);
  if (auto fault = FindUtf8Fault(code.text))
    throw InputError{item.file + " line " + std::to_string(fault->line) +
                     " is not UTF-8 (an older project may be in MacRoman): open the project in a current Xojo and save "
                     "it again, or convert the file to UTF-8"};
  if (code.text.size() >= UINT32_MAX) throw InputError{item.file + " is larger than 4 GiB"};
  Scanner(item, code).Run();
  return code;
}

ItemCode ScanItem(const ProjectItem& item) { return ScanItemText(item, FileText::Read(item.file)); }

}  // namespace qvzhost::audit
