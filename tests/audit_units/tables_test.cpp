// What an audit keeps of each item once its text is read (ReadDeclarations), and the project's
// tables built from that alone (BuildTables), against the plugin's classes in this process.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/audit/declarations.h"
#include "host/audit/project_tables.h"
#include "host/audit/scanner.h"
#include "host/host.h"
#include "plugin/plugin_main.h"

namespace qvzhost::audit {
namespace {

using Property = ItemDeclarations::Property;

// What ReadDeclarations keeps of an item: its text and kind in, the declarations out.
struct DeclarationCase {
  const char* what;
  const char* kind;
  const char* text;
  // The names on the item's Inherits line; empty when the text has none.
  std::vector<std::string> inherits;
  // True only when the item itself declares the method, whatever attributes, modifiers or letter
  // case surround its name.
  bool constructor;
  // Name and type pairs in source order. "fetcher As New Fetcher" gives {"fetcher", "Fetcher"}, a
  // property without a type is left out, and a class expects an empty list even when it has typed
  // properties.
  std::vector<std::pair<std::string, std::string>> moduleProperties;
};

// The third case holds the word twice, at the start of the parameter constructorName and in the
// call Super.Constructor, and still expects false: only a declaration's own name counts.
const DeclarationCase kDeclarationCases[] = {
    {"a subclass with a constructor",
     "Class",
     "#tag Class\nProtected Class Fetcher\nInherits NSURLConnectionQVZ\n"
     "\t#tag Method, Flags = &h0\n\t\tSub Constructor(url As String)\n\t\tEnd Sub\n\t#tag EndMethod\n"
     "End Class\n#tag EndClass\n",
     {"NSURLConnectionQVZ"},
     true,
     {}},
    {"a constructor behind attributes and modifiers",
     "Class",
     "#tag Class\nProtected Class C\n\t#tag Method, Flags = &h0\n"
     "\t\tAttributes( Hidden ) Public Sub constructor()\n\t\tEnd Sub\n\t#tag EndMethod\nEnd Class\n#tag EndClass\n",
     {},
     true,
     {}},
    {"a method that only calls a constructor",
     "Class",
     "#tag Class\nProtected Class C\n\t#tag Method, Flags = &h0\n"
     "\t\tSub Make(constructorName As String)\n\t\t  Super.Constructor\n\t\tEnd Sub\n\t#tag EndMethod\n"
     "End Class\n#tag EndClass\n",
     {},
     false,
     {}},
    {"a module's properties, typed or not",
     "Module",
     "#tag Module\nProtected Module Net\n"
     "\t#tag Property, Flags = &h0\n\t\tShared cache As NSURLCacheQVZ\n\t#tag EndProperty\n"
     "\t#tag Property, Flags = &h0\n\t\tfetcher As New Fetcher\n\t#tag EndProperty\n"
     "\t#tag Property, Flags = &h0\n\t\tuntyped\n\t#tag EndProperty\n"
     "End Module\n#tag EndModule\n",
     {},
     false,
     {{"cache", "NSURLCacheQVZ"}, {"fetcher", "Fetcher"}}},
    {"a class's properties stay its own",
     "Class",
     "#tag Class\nProtected Class Holder\n"
     "\t#tag Property, Flags = &h0\n\t\tcache As NSURLCacheQVZ\n\t#tag EndProperty\n"
     "End Class\n#tag EndClass\n",
     {},
     false,
     {}},
};

TEST(ReadDeclarations, KeepsWhatOtherItemsNeedWithoutTheText) {
  for (const DeclarationCase& c : kDeclarationCases) {
    SCOPED_TRACE(c.what);
    // Declared outside the inner block so that the checks run on what is left after it ends.
    // Anything in d that still pointed into the scan would dangle by then.
    ItemDeclarations d;
    {
      ProjectItem item;
      item.kind = c.kind;
      item.name = "Item";
      // None of the checks below reads a path, so one value serves for all four.
      item.named = item.relative = item.file = item.fromRoot = "Item.xojo_code";
      ItemCode code = ScanItemText(item, FileText::Own(c.text), ConditionContext{ProjectType::Desktop, {}});
      d = ReadDeclarations(code);
    }  // the item, its text and its scan are gone
    EXPECT_EQ(d.name, "Item");
    EXPECT_EQ(d.kind, c.kind);
    EXPECT_EQ(d.inherits, c.inherits);
    EXPECT_EQ(d.constructor, c.constructor);
    // Turned into pairs so that a single comparison covers names, types, count and order.
    std::vector<std::pair<std::string, std::string>> properties;
    for (const Property& p : d.moduleProperties) properties.emplace_back(p.name, p.type);
    EXPECT_EQ(properties, c.moduleProperties);
  }
}

// A constructor is found wherever its name is on the line, in any letter case; a name one
// letter short declares none.
TEST(ReadDeclarations, FindsAConstructorAtEveryPlaceOfItsLine) {
  // Puts `first` in as the whole declaration line of a method, directly after a line end, so its
  // padding alone sets the column where the name begins.
  const auto declares = [](const std::string& first) {
    ProjectItem item;
    item.kind = "Class";
    item.name = "Item";
    item.named = item.relative = item.file = item.fromRoot = "Item.xojo_code";
    const std::string text = "#tag Class\nProtected Class C\n\t#tag Method, Flags = &h0\n" + first +
                             "\n\t\tEnd Sub\n\t#tag EndMethod\nEnd Class\n#tag EndClass\n";
    const ItemCode code = ScanItemText(item, FileText::Own(text), ConditionContext{ProjectType::Desktop, {}});
    return ReadDeclarations(code).constructor;
  };
  // "Sub " takes four bytes, so the name begins at columns 4 to 43. Forty places in a row cover
  // every alignment to steps of sixteen or thirty-two bytes.
  for (size_t pad = 0; pad < 40; ++pad)
    for (const std::string name : {"Constructor", "CONSTRUCTOR", "constructor", "Constructo"}) {
      const std::string line = std::string(pad, ' ') + "Sub " + name;
      // The short name is followed in turn by a line end, "()" and a parameter list, so its
      // missing eleventh letter must not be made up for by whatever byte comes next.
      EXPECT_EQ(declares(line), name != "Constructo") << pad << " " << name;  // the name last
      EXPECT_EQ(declares(line + "()"), name != "Constructo") << pad << " " << name;
      EXPECT_EQ(declares(line + "(a As Integer, b As String)"), name != "Constructo") << pad << " " << name;
    }
}

ItemDeclarations Declared(std::string kind, std::string name, std::vector<std::string> inherits,
                          bool constructor = false, std::vector<Property> properties = {}) {
  // The name goes before the kind here, the reverse of the parameters. Both are strings, so a swap
  // would compile unnoticed.
  return {std::move(name), std::move(kind), std::move(inherits), constructor, std::move(properties)};
}

// A project's declarations, read from no text at all.
const std::vector<ItemDeclarations> kProject = {
    Declared("Class", "Deep", {"Fetcher"}),  // before the class it extends
    Declared("Class", "Fetcher", {"NSURLConnectionQVZ"}, true),
    Declared("Class", "LoopA", {"LoopB"}),
    Declared("Class", "LoopB", {"LoopA"}),
    Declared("Class", "Plain", {"Object"}),
    Declared("Module", "Net", {}, false, {{"cache", "NSURLCacheQVZ"}, {"loader", "Deep"}, {"count", "Integer"}}),
    Declared("Class", "Holder", {}, false, {{"stray", "NSURLCacheQVZ"}}),  // not a module
};

// One name, in any letter case, and the answer expected from each lookup of the tables.
struct TableCase {
  const char* name;
  const char* type;    // TypeNamed: the registered class, or "" for none
  const char* global;  // Global
  // ownConstructor is not inherited: Deep extends Fetcher, which has one, yet expects false. In
  // these rows head is true just where a type, a global or a module is expected.
  bool module, ownConstructor, head;
};

// "DEEP" is followed through Fetcher to NSURLConnectionQVZ, and "loader", a module property of
// type Deep, ends at the same class, with or without "Net." before it. LoopA and LoopB inherit
// from each other, so following them must stop and give no class.
const TableCase kTableCases[] = {
    {"NSURLConnectionQVZ", "NSURLConnectionQVZ", "", false, false, true},
    {"nsurlcacheqvz", "NSURLCacheQVZ", "", false, false, true},
    {"Fetcher", "NSURLConnectionQVZ", "", false, true, true},
    {"DEEP", "NSURLConnectionQVZ", "", false, false, true},
    {"LoopA", "", "", false, false, false},
    {"Plain", "", "", false, false, false},
    {"Net", "", "", true, false, true},
    {"cache", "", "NSURLCacheQVZ", false, false, true},
    {"Net.Cache", "", "NSURLCacheQVZ", false, false, true},
    {"loader", "", "NSURLConnectionQVZ", false, false, true},
    {"Net.Loader", "", "NSURLConnectionQVZ", false, false, true},
    {"count", "", "", false, false, false},
    {"stray", "", "", false, false, false},
    {"Holder", "", "", false, false, false},
};

// Maps null to "", the tables' mark for no class, so that lookups compare as text and a failure
// prints names instead of pointers.
std::string NameOf(const ClassInfo* c) { return c == nullptr ? "" : c->name; }

TEST(BuildTables, FromTheDeclarationsAlone) {
  Host host(HostOptions{});
  // Must come before Classes() is read, as the expected classes are the plugin's own.
  host.Attach(&REALPluginMain);
  // With nothing registered, every row that expects a class would fail for this one cause, so the
  // test stops here.
  ASSERT_FALSE(host.Classes().empty());
  const ProjectTables tables = BuildTables(host.Classes(), kProject);
  for (const TableCase& c : kTableCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NameOf(tables.TypeNamed(c.name)), c.type);
    EXPECT_EQ(NameOf(tables.Global(c.name)), c.global);
    EXPECT_EQ(tables.IsModule(c.name), c.module);
    EXPECT_EQ(tables.HasOwnConstructor(c.name), c.ownConstructor);
    EXPECT_EQ(tables.IsHead(c.name), c.head);
    // The filter is asked only about heads, which it must let through. What it answers for other
    // names is left open.
    if (c.head) {
      EXPECT_TRUE(tables.HeadFilter().MayHave(c.name));
    }
  }
  // No declaration in kProject has these names, yet the filter must pass them too, in any letter
  // case.
  for (const char* name : {"Me", "self", "SUPER"}) EXPECT_TRUE(tables.HeadFilter().MayHave(name)) << name;
}

}  // namespace
}  // namespace qvzhost::audit
