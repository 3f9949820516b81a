#include "host/audit/scanner.h"

#include <cctype>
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
    if (SameWord(word, w)) return true;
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
    const std::string_view text = code_.text;
    size_t at = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    if (at >= text.size()) return;
    std::vector<uint32_t>& starts = code_.lineStarts;
    starts.reserve(text.size() / 24 + 2);
    starts.push_back(static_cast<uint32_t>(at));
    // Lines end at "\n", or, in a text with any "\r", also at "\r\n" and "\r".
    const bool returns = text.find('\r') != std::string_view::npos;
    const char* const base = text.data();
    uint32_t number = 0;
    while (at < text.size()) {
      size_t end;
      size_t next;
      if (!returns) {
        const void* nl = std::memchr(base + at, '\n', text.size() - at);
        end = nl == nullptr ? text.size() : static_cast<size_t>(static_cast<const char*>(nl) - base);
        next = end + 1;
      } else {
        end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        next = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
      }
      if (end == text.size()) next = end;
      starts.push_back(static_cast<uint32_t>(next));
      Line(text.substr(at, end - at), ++number);
      at = next;
    }
    if (continuing_) EndStatement();
    for (const OpenTag& t : tags_) {
      if (t.known) throw Error(t.line, "#tag " + std::string(t.name) + " is never closed");
    }
  }

 private:
  void Line(std::string_view line, uint32_t number) {
    const size_t start = FirstNonBlank(line);
    if (!continuing_ && start != std::string_view::npos && line.size() - start >= 4 && line[start] == '#' &&
        SameWord(line.substr(start, 4), "#tag")) {
      Tag(line.substr(start + 4), number);
      return;
    }
    if (!Collecting()) return;
    if (!continuing_ && start != std::string_view::npos && line[start] != '#' && InBody()) {
      Block& b = code_.blocks[static_cast<size_t>(tags_.back().block)];
      if (b.bodyFirst == 0) {
        b.bodyFirst = number;
        b.states.push_back({number, state_});
      }
      b.bodyLast = number;
      return;
    }
    if (!continuing_) statementStart_ = static_cast<uint32_t>(code_.tokens.size());
    continuing_ = TokenizeLine(line, number, code_.tokens);
    if (!continuing_) EndStatement();
  }

  InputError Error(uint32_t line, const std::string& what) const {
    return InputError{item_.file + " line " + std::to_string(line) + ": " + what};
  }

  // After its first line (Sub, Function, Get, Set), a method or event is body text.
  bool InBody() const {
    const int block = tags_.back().block;
    if (block < 0) return false;
    const Block& b = code_.blocks[static_cast<size_t>(block)];
    return b.Code() && !b.statements.empty();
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
    while (b < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[b])) || rest[b] == '_')) ++b;
    const std::string_view w = rest.substr(a, b - a);
    rest.remove_prefix(b);
    return w;
  }

  void Tag(std::string_view rest, uint32_t line) {
    const std::string_view name = Word(rest);
    if (name.empty()) throw Error(line, "#tag without a name");
    if (name.size() > 3 && SameWord(name.substr(0, 3), "End")) {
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
      if (SameWord(name, word)) {
        Block b;
        b.kind = kind;
        b.line = line;
        if (kind == Block::Kind::Event) b.control = control_;
        code_.blocks.push_back(std::move(b));
        block = static_cast<int>(code_.blocks.size() - 1);
      }
    }
    if (SameWord(name, "Events")) control_ = std::string(Word(rest));
    tags_.push_back({name, line, OneOf(name, kBlockTags), block});
  }

  void Close(std::string_view name, uint32_t line) {
    while (!tags_.empty() && !SameWord(tags_.back().name, name) && !tags_.back().known) tags_.pop_back();
    if (tags_.empty() || !SameWord(tags_.back().name, name)) {
      for (const OpenTag& t : tags_) {
        if (SameWord(t.name, name))
          throw Error(tags_.back().line, "#tag " + std::string(tags_.back().name) + " is never closed (#tag End" +
                                             std::string(name) + " follows at line " + std::to_string(line) + ")");
      }
      throw Error(line, "#tag End" + std::string(name) + " without #tag " + std::string(name));
    }
    if (continuing_) EndStatement();
    if (tags_.back().block >= 0 && !ifs_.empty())
      throw Error(ifs_.back().line,
                  "#If without #EndIf before the #tag End" + std::string(name) + " of line " + std::to_string(line));
    if (SameWord(name, "Events")) control_.clear();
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
    if (SameWord(d.text, "#If")) {
      const Targets parent = ifs_.empty() ? code_.states[0].targets : ifs_.back().current;
      ifs_.push_back({parent, {Tri::False, Tri::False}, parent, 0, {}, d.line});
      Branch(ifs_.back(), condition(1), false);
    } else if (SameWord(d.text, "#ElseIf") || SameWord(d.text, "#Else")) {
      if (ifs_.empty()) throw Error(d.line, std::string(d.text) + " without #If");
      const bool elseIf = SameWord(d.text, "#ElseIf") || (t.size() > 1 && IsWord(t[1], "If"));
      Branch(ifs_.back(), condition(SameWord(d.text, "#ElseIf") ? 1 : 2), !elseIf);
    } else if (SameWord(d.text, "#EndIf")) {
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
    const Statement s{statementStart_, count, state_, t[0].line, t.back().line - t[0].line + 1};
    const OpenTag& top = tags_.back();
    if (top.block >= 0) {
      code_.blocks[static_cast<size_t>(top.block)].statements.push_back(s);
    } else if (IsLayout(top.name)) {
      if (count >= 3 && IsWord(t[0], "Begin") && t[1].kind == Token::Kind::Identifier &&
          t[2].kind == Token::Kind::Identifier)
        code_.controls.push_back({statementStart_ + 1});
      else
        code_.tokens.resize(statementStart_);  // the window's settings are no code
    } else {
      code_.headerLines.push_back(s);
    }
  }

  const ProjectItem& item_;
  ItemCode& code_;
  std::vector<OpenTag> tags_;
  std::vector<IfFrame> ifs_;
  std::string control_;
  uint32_t statementStart_ = 0;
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
