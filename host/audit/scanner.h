// One pass over an item file: its #tag blocks, logical lines of code and #If states.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/audit/condition.h"
#include "host/audit/file_text.h"
#include "host/audit/inline_vector.h"
#include "host/audit/project.h"
#include "host/audit/xojo_source.h"

namespace qvzhost::audit {

// Where a line of code is compiled, and the conditions on the way there that could not be decided:
// a chain through ItemCode::conditions, innermost first (0 ends it).
struct CompileState {
  Targets targets;
  uint32_t undecided = 0;
};
struct UndecidedCondition {
  std::string text;
  uint32_t outer = 0;
};

// A logical line, continuation lines joined: the text of `lines` lines from `line` on, tokenized
// when the audit looks at it, or tokens [first, first + count) of the item.
struct Statement {
  static constexpr uint32_t kText = ~uint32_t{0};
  uint32_t first = 0, count = 0;
  uint32_t state = 0;  // index into ItemCode::states
  uint32_t line = 0, lines = 0;
  bool Text() const { return first == kText; }
};

// Kept for every block of every item until the search: its fields are ordered to pack (112 bytes).
struct Block {
  struct StateFrom {
    uint32_t line, state;
  };
  // The body of a method or event, most of a project, stays text: its lines, and from which line
  // on each #If state holds (a line of its own for each #If, #ElseIf, #Else and #EndIf).
  InlineVector<StateFrom, 4> states;      // the body's first state and an #If, #Else, #EndIf in place
  InlineVector<Statement, 1> statements;  // the first line (Sub, Function, Get, Set), or a property's lines
  uint32_t line = 0;                      // of its #tag line
  uint32_t bodyFirst = 0, bodyLast = 0;
  uint32_t controlAt = 0, controlSize = 0;  // for an Event inside "#tag Events NAME": NAME in the item's text
  // Declaration: an external method, delegate or hook, a line that declares and runs nothing.
  enum class Kind : uint8_t { Method, Event, MenuHandler, Getter, Setter, Property, ComputedProperty, Declaration };
  Kind kind = Kind::Method;
  bool Code() const { return kind != Kind::Property && kind != Kind::ComputedProperty && kind != Kind::Declaration; }
};

// A control on a window: "Begin TYPE NAME".
struct Control {
  uint32_t typeToken = 0;  // index into ItemCode::tokens of TYPE; NAME follows it
};

struct XmlSourceMap;

struct ItemCode {
  const ProjectItem* item = nullptr;
  std::shared_ptr<const FileText> file;  // the text lines and tokens view
  std::string_view text;
  std::vector<uint32_t> lineStarts;            // see LineAt
  std::vector<XojoToken> tokens;               // of the controls and the header lines
  std::vector<CompileState> states;            // [0]: compiled everywhere
  std::vector<UndecidedCondition> conditions;  // [0]: none
  std::vector<std::string> unknownTags;        // tag kinds the audit reads as text, each once
  std::vector<Block> blocks;                   // in file order; a ComputedProperty precedes its Getter and Setter
  std::vector<Statement> headerLines;          // lines of the item itself, as their first two tokens: "Inherits C"
  std::vector<Control> controls;
  std::shared_ptr<const XmlSourceMap> xml;  // an item read from XML: where its lines came from
  uint32_t lineBase = 0;                    // lineStarts begin after this many lines of the file
  uint32_t LineCount() const { return lineStarts.empty() ? 0 : static_cast<uint32_t>(lineStarts.size() - 1); }
  std::string_view Line(uint32_t number) const { return LineAt(text, lineStarts, number - lineBase); }
  // The control whose event `b` handles; empty for any other block.
  std::string_view ControlOf(const Block& b) const { return text.substr(b.controlAt, b.controlSize); }
  // The undecided conditions of a state, outermost first.
  std::vector<std::string> Undecided(uint32_t state) const;
};

// #If blocks nested deeper than this are an input error.
inline constexpr size_t kMaxIfDepth = 512;

// Scans the text of an item file (`item` names it in messages), deciding its conditions in
// `context`. Throws InputError for a file that is not UTF-8, for unbalanced #tag blocks and #If
// blocks and for nesting past the limits, with the file and line.
ItemCode ScanItemText(const ProjectItem& item, std::shared_ptr<const FileText> file, const ConditionContext& context);

}  // namespace qvzhost::audit
