// The tags of an item file being scanned: one table of every tag kind (how its lines are read and
// the block it makes), and the stack of the tags open at a line.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "host/audit/condition.h"
#include "host/audit/scanner.h"

namespace qvzhost::audit {

// What a tag holds, and so how its lines are read.
enum class Role : uint8_t {
  Item,          // an item or its code part: its own lines are the item's header ("Inherits C")
  Layout,        // a window-like layout: "Begin TYPE NAME" places a control
  Group,         // holds other tags only ("#tag Events NAME")
  Code,          // a method, event, menu handler, getter or setter: a first line, then the body
  Declarations,  // properties, external methods, delegates, hooks: every line declares
  Text,          // notes, view properties, images, build steps, constants: never code
  Line,          // a tag of one line, without an end
};

struct TagKind {
  std::string_view name;
  Role role;
  Block::Kind block = Block::Kind::Method;  // of a Code or Declarations tag: the block it makes
  bool MakesBlock() const { return role == Role::Code || role == Role::Declarations; }
};

// Every tag kind of Xojo and Real Studio text projects; any other is read as text. Kinds of the
// same name in any letter case (iOSLayout, IOSLayout).
inline constexpr TagKind kTagKinds[] = {
    {"Class", Role::Item},
    {"Module", Role::Item},
    {"Interface", Role::Item},
    {"WindowCode", Role::Item},
    {"ScreenCode", Role::Item},
    {"ViewCode", Role::Item},
    {"WebPageCode", Role::Item},
    {"ContainerControlCode", Role::Item},
    {"Window", Role::Layout},
    {"DesktopWindow", Role::Layout},
    {"ContainerControl", Role::Layout},
    {"DesktopContainer", Role::Layout},
    {"WebPage", Role::Layout},
    {"WebContainer", Role::Layout},
    {"WebContainerControl", Role::Layout},
    {"WebDialog", Role::Layout},
    {"WebSession", Role::Layout},
    {"Session", Role::Text},
    {"MobileScreen", Role::Layout},
    {"MobileContainer", Role::Layout},
    {"IOSView", Role::Layout},
    {"IOSScreen", Role::Layout},
    {"IOSLayout", Role::Layout},
    {"IOSContainerControl", Role::Layout},
    {"IOSLaunchScreen", Role::Layout},
    {"Menu", Role::Layout},
    {"Toolbar", Role::Layout},
    {"DesktopToolbar", Role::Layout},
    {"Events", Role::Group},
    {"Method", Role::Code, Block::Kind::Method},
    {"Event", Role::Code, Block::Kind::Event},
    {"MenuHandler", Role::Code, Block::Kind::MenuHandler},
    {"Getter", Role::Code, Block::Kind::Getter},
    {"Setter", Role::Code, Block::Kind::Setter},
    {"Property", Role::Declarations, Block::Kind::Property},
    {"ComputedProperty", Role::Declarations, Block::Kind::ComputedProperty},
    {"ExternalMethod", Role::Declarations, Block::Kind::Declaration},
    {"DelegateDeclaration", Role::Declarations, Block::Kind::Declaration},
    {"Hook", Role::Declarations, Block::Kind::Declaration},
    {"Note", Role::Text},
    {"Constant", Role::Text},
    {"Constants", Role::Text},
    {"Enum", Role::Text},
    {"EnumValues", Role::Text},
    {"Structure", Role::Text},
    {"ViewBehavior", Role::Text},
    {"ViewProperty", Role::Text},
    {"ImageSpecification", Role::Text},
    {"ImageRepresentation", Role::Text},
    {"MultiImage", Role::Text},
    {"BuildAutomation", Role::Text},
    {"BuildStepsList", Role::Text},
    {"FileType", Role::Text},
    {"FileTypeSet", Role::Text},
    {"ColorGroup", Role::Text},
    {"Color", Role::Text},
    {"WebStyle", Role::Text},
    {"WebStyleStateGroup", Role::Text},
    {"MenuItem", Role::Text},
    {"Using", Role::Text},
    {"ToolItem", Role::Text},
    {"Instance", Role::Line},
    {"ViewBehaviorProperty", Role::Line},
    {"CompatibilityFlags", Role::Line},
};

// No kind's name starts with "End" in any case: a tag named so is the end of another.
inline constexpr bool kNoKindStartsWithEnd = [] {
  for (const TagKind& k : kTagKinds)
    if (k.name.size() >= 3 && (k.name[0] | 0x20) == 'e' && (k.name[1] | 0x20) == 'n' && (k.name[2] | 0x20) == 'd')
      return false;
  return true;
}();
static_assert(kNoKindStartsWithEnd);

// The kind of a tag named so (any letter case), or null for one the audit does not know.
const TagKind* KindOf(std::string_view name);

struct OpenTag {
  std::string_view name;
  uint32_t line;
  const TagKind* kind;  // null for a kind the audit does not know
  int block;            // index into blocks, or -1
  Targets flags;        // where its contents are compiled (CompatibilityFlags)
  uint32_t undecided;   // the chain of undecided conditions of its contents
  bool Is(Role r) const { return kind != nullptr && kind->role == r; }
};

class TagStack {
 public:
  bool Empty() const { return tags_.empty(); }
  OpenTag& Top() { return tags_.back(); }
  const OpenTag& Top() const { return tags_.back(); }
  const std::vector<OpenTag>& Open() const { return tags_; }
  void Push(const OpenTag& t) { tags_.push_back(t); }
  void Pop() { tags_.pop_back(); }

  // Where the innermost tag's contents are compiled, and its chain of undecided conditions.
  Targets Flags() const { return tags_.empty() ? kEverywhere : tags_.back().flags; }
  uint32_t Undecided() const { return tags_.empty() ? 0 : tags_.back().undecided; }
  // Whether the innermost tag that the audit knows holds text.
  bool InText() const;
  // Before "#tag EndNAME": closes the unknown tags above the innermost NAME; true when NAME is then
  // on top. Else the innermost tag of the name, if one is open below the top, or null.
  bool CloseUnknownUpTo(std::string_view name);
  const OpenTag* Innermost(std::string_view name) const;

 private:
  std::vector<OpenTag> tags_;
};

}  // namespace qvzhost::audit
