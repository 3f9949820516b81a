// The audit's findings, case by case in the way of a linter's tests: a snippet of Xojo code goes
// through the real scanner, use finder and suppressions against the answers of the plugin in this
// process, and comes out as each use's rule, reported level and compile state. Then member
// resolution over the class tables, baseline matching, and each emitter on a small report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/answers.h"
#include "host/audit/answer_book.h"
#include "host/audit/baseline.h"
#include "host/audit/declarations.h"
#include "host/audit/findings_report.h"
#include "host/audit/member_lookup.h"
#include "host/audit/project_tables.h"
#include "host/audit/report_formats.h"
#include "host/audit/scanner.h"
#include "host/audit/selection.h"
#include "host/audit/suppressions.h"
#include "host/audit/uses.h"
#include "host/host.h"
#include "plugin/plugin_main.h"

namespace qvzhost::audit {
namespace {

Host& PluginHost() {
  static Host* host = [] {
    auto* h = new Host(HostOptions{});
    h->Attach(&REALPluginMain);
    return h;
  }();
  return *host;
}

// The plugin's answers, probed once, as the audit reads them.
const AnswerBook& PluginAnswers() {
  static const std::unique_ptr<const qvzhost::PluginAnswers> probed = ProbeAnswers(PluginHost(), {});
  static const AnswerBook book(*probed);
  return book;
}

// One module item whose method Run holds `body` (its lines, each indented as the IDE saves them).
std::string ModuleText(const std::string& body) {
  std::string text = "#tag Module\nProtected Module Checks\n\t#tag Method, Flags = &h0\n\t\tSub Run()\n";
  std::istringstream lines(body);
  for (std::string line; std::getline(lines, line);) text += "\t\t  " + line + "\n";
  return text + "\t\tEnd Sub\n\t#tag EndMethod\n\nEnd Module\n#tag EndModule\n";
}

// An item scanned and searched as the audit does it, its uses suppressed and fingerprinted.
struct Audited {
  Project project;
  std::unique_ptr<ProjectItem> item = std::make_unique<ProjectItem>();
  ItemCode code;
  std::vector<Use> uses;
};

std::unique_ptr<Audited> AuditText(const std::string& text, ProjectType type = ProjectType::Desktop) {
  auto a = std::make_unique<Audited>();
  a->project.path = "checks.xojo_project";
  a->project.typeValue = "Desktop";
  a->project.type = type;
  ProjectItem& item = *a->item;
  item.kind = "Module";
  item.name = "Checks";
  item.named = item.relative = item.file = item.fromRoot = "Checks.xojo_code";
  item.code = item.text = item.found = true;
  a->code = ScanItemText(item, FileText::Own(text), ConditionContext{type, {}});
  const AnswerBook& answers = PluginAnswers();
  const ProjectTables tables = BuildTables(answers.Classes(), {ReadDeclarations(a->code)});
  a->uses = FindItemUses(tables, answers, a->code);
  ApplySuppressions(a->code, a->uses);
  SetFingerprints(a->code, a->uses);
  return a;
}

const char* CompiledWord(const Use& u) {
  return u.compiled == Compiled::Yes ? "yes" : u.compiled == Compiled::Guarded ? "guarded" : "undecided";
}

// "3:5 QVZ203 warning yes": where in the snippet (its first line is line 1), the rule, the
// reported level, the compile state; " accepted" when a suppression accepts it.
std::vector<std::string> Outline(const Audited& a) {
  std::vector<std::string> out;
  for (const Use& u : a.uses) {
    std::string s = std::to_string(u.line - 4) + ":" + std::to_string(u.column - 4) + " " +
                    std::string(RuleOf(u.rule).id) + " " + LevelName(ReportedLevel(u)) + " " + CompiledWord(u);
    if (u.accepted) s += " accepted";
    out.push_back(std::move(s));
  }
  return out;
}

struct RuleCase {
  const char* code;
  std::vector<std::string> uses;
};

const RuleCase kRuleCases[] = {
    // Constructors: the overload the argument count picks, and what it does.
    {"Var r As New NSURLRequestQVZ(\"https://example.com/\")", {"1:14 QVZ301 note yes"}},
    {"Var c As New NSURLConnectionQVZ(Nil)", {"1:14 QVZ101 error yes"}},
    {"Var r As NSURLRequestQVZ", {"1:10 QVZ302 note yes"}},
    // Members of a declared variable; a result that is Nil makes the next member raise.
    {"Var cache As NSURLCacheQVZ\ncache.removeAllCachedResponses", {"1:14 QVZ302 note yes", "2:7 QVZ203 warning yes"}},
    {"Var cache As NSURLCacheQVZ\nVar n As Integer = cache.currentDiskUsage",
     {"1:14 QVZ302 note yes", "2:26 QVZ202 warning yes"}},
    {"NSURLCacheQVZ.sharedURLCache.removeAllCachedResponses", {"1:15 QVZ201 warning yes", "1:30 QVZ102 error yes"}},
    {"Var n As Integer = NSURLRequestQVZ.NSURLRequestReloadIgnoringCacheData", {"1:36 QVZ304 note yes"}},
    // Letter case does not matter to Xojo, nor to the audit.
    {"var cache as nsurlcacheqvz\nCACHE.REMOVEALLCACHEDRESPONSES", {"1:14 QVZ302 note yes", "2:7 QVZ203 warning yes"}},
    // The level is the rule's whatever the compile state; undecided is the state beside it.
    {"#If TargetMacOS\nVar c As New NSURLConnectionQVZ(Nil)\n#EndIf", {"2:14 QVZ101 error guarded"}},
    {"#If DebugBuild\nVar c As New NSURLConnectionQVZ(Nil)\n#EndIf", {"2:14 QVZ101 error undecided"}},
    {"#If DebugBuild\nNSURLCacheQVZ.sharedURLCache.removeAllCachedResponses\n#EndIf",
     {"2:15 QVZ201 warning undecided", "2:30 QVZ102 error undecided"}},
    {"#If TargetWindows Then NSURLCacheQVZ.sharedURLCache.removeAllCachedResponses",
     {"1:38 QVZ201 warning yes", "1:53 QVZ102 error yes"}},
    // A handler added for an event that never fires here.
    {"Var c As NSURLConnectionQVZ\nAddHandler c.didFinishLoading, AddressOf Done",
     {"1:10 QVZ302 note yes", "2:14 QVZ204 warning yes"}},
    // Suppressions: on the use's line, or a comment line of its own just before it.
    {"Var cache As NSURLCacheQVZ\ncache.removeAllCachedResponses ' qvz-audit: accept QVZ203 -- harmless",
     {"1:14 QVZ302 note yes", "2:7 QVZ203 warning yes accepted"}},
    {"Var cache As NSURLCacheQVZ\n// qvz-audit: accept QVZ203\ncache.removeAllCachedResponses",
     {"1:14 QVZ302 note yes", "3:7 QVZ203 warning yes accepted"}},
    {"Var cache As NSURLCacheQVZ\ncache.removeAllCachedResponses ' QVZ-AUDIT: ACCEPT qvz203",
     {"1:14 QVZ302 note yes", "2:7 QVZ203 warning yes accepted"}},
    // A trailing comment covers its own line only; the rule must be the use's.
    {"Var cache As NSURLCacheQVZ ' qvz-audit: accept QVZ203\ncache.removeAllCachedResponses",
     {"1:14 QVZ302 note yes", "1:30 QVZ901 warning yes", "2:7 QVZ203 warning yes"}},
    {"Var cache As NSURLCacheQVZ\ncache.removeAllCachedResponses ' qvz-audit: accept QVZ202",
     {"1:14 QVZ302 note yes", "2:7 QVZ203 warning yes", "2:34 QVZ901 warning yes"}},
    {"Var cache As NSURLCacheQVZ\ncache.removeAllCachedResponses ' qvz-audit: accept QVZ999, QVZ203",
     {"1:14 QVZ302 note yes", "2:7 QVZ203 warning yes accepted", "2:34 QVZ902 warning yes"}},
    // Inside a string it is no comment; a guarded use needs none but makes the comment used.
    {"Var s As String = \"' qvz-audit: accept QVZ203\"", {}},
    {"#If TargetMacOS\nNSURLCacheQVZ.sharedURLCache ' qvz-audit: accept QVZ201\n#EndIf",
     {"2:15 QVZ201 warning guarded"}},
};

TEST(RuleChoice, SnippetGivesRuleAndLevel) {
  for (const RuleCase& c : kRuleCases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(Outline(*AuditText(ModuleText(c.code))), c.uses);
  }
}

struct MemberCase {
  const char* cls;
  MemberQuery query;
  MemberMatch::Kind kind;
  const char* owner;  // the class that declares it
  size_t fit;         // overloads, for Methods
};

const MemberCase kMemberCases[] = {
    {"NSURLCacheQVZ", {"removeAllCachedResponses"}, MemberMatch::Kind::Methods, "NSURLCacheQVZ", 1},
    {"NSURLCacheQVZ", {"REMOVEALLCACHEDRESPONSES"}, MemberMatch::Kind::Methods, "NSURLCacheQVZ", 1},
    {"NSURLCacheQVZ", {"sharedURLCache", true}, MemberMatch::Kind::Methods, "NSURLCacheQVZ", 1},
    // On the class itself only shared members are reached.
    {"NSURLCacheQVZ", {"removeAllCachedResponses", true}, MemberMatch::Kind::None, "", 0},
    {"NSURLRequestQVZ", {"Handle"}, MemberMatch::Kind::Property, "NSURLRequestQVZ", 0},
    {"NSURLRequestQVZ", {"Handle", true}, MemberMatch::Kind::None, "", 0},
    {"NSURLRequestQVZ",
     {"NSURLRequestReloadIgnoringCacheData", true},
     MemberMatch::Kind::Constant,
     "NSURLRequestQVZ",
     0},
    // A subclass reaches its superclass's members.
    {"NSMutableURLRequestQVZ", {"URL"}, MemberMatch::Kind::Methods, "NSURLRequestQVZ", 1},
    {"NSMutableURLRequestQVZ",
     {"setURL", false, false, false, 1},
     MemberMatch::Kind::Methods,
     "NSMutableURLRequestQVZ",
     1},
    // Overloads by argument count; none that fits names all of them.
    {"NSURLRequestQVZ", {"requestWithURL", true, false, false, 1}, MemberMatch::Kind::Methods, "NSURLRequestQVZ", 1},
    {"NSURLRequestQVZ", {"requestWithURL", true, false, false, 3}, MemberMatch::Kind::Methods, "NSURLRequestQVZ", 1},
    {"NSURLRequestQVZ", {"requestWithURL", true, false, false, 2}, MemberMatch::Kind::Methods, "NSURLRequestQVZ", 2},
    // A constructor is no member; nor is a name the class does not have.
    {"NSURLRequestQVZ", {"Constructor"}, MemberMatch::Kind::None, "", 0},
    {"NSURLRequestQVZ", {"noSuchMember"}, MemberMatch::Kind::None, "", 0},
    // Only a handler's member is read as an event first.
    {"NSURLConnectionQVZ", {"didFinishLoading", false, true}, MemberMatch::Kind::Event, "NSURLConnectionQVZ", 0},
    {"NSURLConnectionQVZ", {"DIDFINISHLOADING", false, true}, MemberMatch::Kind::Event, "NSURLConnectionQVZ", 0},
    {"NSURLConnectionQVZ", {"didFinishLoading"}, MemberMatch::Kind::None, "", 0},
};

TEST(MemberResolution, OverTheClassTables) {
  for (const MemberCase& c : kMemberCases) {
    SCOPED_TRACE(std::string(c.cls) + "." + std::string(c.query.name));
    const ClassInfo* cls = PluginHost().FindClass(c.cls);
    ASSERT_NE(cls, nullptr);
    const MemberMatch m = ResolveMember(*cls, c.query);
    EXPECT_EQ(m.kind, c.kind);
    if (c.kind == MemberMatch::Kind::None) continue;
    ASSERT_NE(m.owner, nullptr);
    EXPECT_EQ(m.owner->name, c.owner);
    if (c.kind == MemberMatch::Kind::Methods) {
      EXPECT_EQ(m.fit.size(), c.fit);
    }
    if (c.kind == MemberMatch::Kind::Event) {
      EXPECT_EQ(m.event, EventNamed(*m.owner, c.query.name));
    }
  }
}

TEST(MemberResolution, EventsAndConstructors) {
  const ClassInfo* connection = PluginHost().FindClass("NSURLConnectionQVZ");
  ASSERT_NE(connection, nullptr);
  ASSERT_FALSE(connection->events.empty());
  const std::string name = connection->events[0].declaration.name;
  const EventMatch e = FindEvent(*connection, name);
  EXPECT_EQ(e.owner, connection);
  EXPECT_EQ(e.event, &connection->events[0]);
  EXPECT_EQ(FindEvent(*connection, "noSuchEvent").event, nullptr);

  const ClassInfo* request = PluginHost().FindClass("NSURLRequestQVZ");
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(FittingConstructors(*request, 1).size(), 1u);
  EXPECT_EQ(FittingConstructors(*request, 3).size(), 1u);
  EXPECT_EQ(FittingConstructors(*request, 0).size(), 2u);  // none fits: all of them
  EXPECT_NE(FittingConstructors(*request, 1)[0], FittingConstructors(*request, 3)[0]);
}

// Whether a match filled in kept room says what a new one says, and the first field where not.
::testing::AssertionResult SameMatch(const MemberMatch& kept, const MemberMatch& fresh) {
  if (kept.kind != fresh.kind) return ::testing::AssertionFailure() << "kind differs";
  if (kept.owner != fresh.owner) return ::testing::AssertionFailure() << "owner differs";
  if (kept.event != fresh.event) return ::testing::AssertionFailure() << "event differs";
  if (kept.constant != fresh.constant) return ::testing::AssertionFailure() << "constant differs";
  if (kept.property != fresh.property) return ::testing::AssertionFailure() << "property differs";
  if (kept.fit != fresh.fit) return ::testing::AssertionFailure() << "fit differs";
  return ::testing::AssertionSuccess();
}

// The answers kept for the last few queries are ResolveMember's: random queries over every class
// and member name the plugin registers (and names it has none of), in random letter cases, each
// flag and argument count, repeated so that most are answered from what is kept.
TEST(MemberResolution, KeptAnswersAsResolveMember) {
  const std::vector<const ClassInfo*>& classes = PluginAnswers().Classes();
  ASSERT_FALSE(classes.empty());
  // Each class's own names, a method's once for each overload (an overloaded name ten times more:
  // the count of arguments picks among its overloads), and names no class has.
  std::vector<std::vector<std::string>> names;
  for (const ClassInfo* c : classes) {
    std::vector<std::string>& own = names.emplace_back(std::vector<std::string>{"nothingOfThat", "x"});
    for (const auto* list : {&c->methods, &c->sharedMethods})
      for (const MethodInfo& m : *list) own.push_back(m.declaration.name);
    for (const auto* list : {&c->properties, &c->sharedProperties})
      for (const PropertyInfo& p : *list) own.push_back(p.name);
    for (const ConstantInfo& k : c->constants) own.push_back(k.constant.name);
    for (const EventInfo& e : c->events) own.push_back(e.declaration.name);
    for (const auto* list : {&c->methods, &c->sharedMethods})
      for (size_t i = 0; i < list->size(); ++i)
        for (size_t j = i + 1; j < list->size(); ++j)
          if ((*list)[i].declaration.name == (*list)[j].declaration.name && !(*list)[i].IsConstructor())
            own.insert(own.end(), 10, (*list)[i].declaration.name);
  }
  std::mt19937 random(11);
  MemberCache cache;
  struct Asked {
    const ClassInfo* cls;
    std::string name;
    MemberQuery query;
  };
  std::vector<Asked> asked;
  for (int round = 0; round < 20000; ++round) {
    // Ten queries at a time, a few more than are kept: one query and others that differ from it
    // in one thing (the class, the name, a flag, the count of arguments).
    if (round % 500 == 0) {
      asked.clear();
      const size_t c = random() % classes.size();
      const Asked first{classes[c],
                        names[c][random() % names[c].size()],
                        {{}, random() % 2 == 0, random() % 2 == 0, random() % 3 == 0, random() % 4}};
      asked.push_back(first);
      for (int k = 1; k < 10; ++k) {
        Asked a = first;
        switch (random() % 6) {
          case 0:
            a.cls = classes[random() % classes.size()];
            break;
          case 1:
            a.name = names[c][random() % names[c].size()];
            break;
          case 2:
            a.query.shared = !a.query.shared;
            break;
          case 3:
            a.query.handler = !a.query.handler;
            break;
          case 4:
            a.query.assigned = !a.query.assigned;
            break;
          default:
            a.query.arguments = random() % 4;
            break;
        }
        asked.push_back(a);
      }
    }
    const Asked& a = asked[random() % asked.size()];
    const ClassInfo& cls = *a.cls;
    std::string name = a.name;
    for (char& ch : name)
      if (random() % 3 == 0 && std::isalpha(static_cast<unsigned char>(ch))) ch = static_cast<char>(ch ^ 0x20);
    MemberQuery q = a.query;
    q.name = name;
    SCOPED_TRACE(cls.name + "." + name);
    const MemberMatch& kept = cache.Resolve(cls, q);
    const MemberMatch fresh = ResolveMember(cls, q);
    ASSERT_TRUE(SameMatch(kept, fresh));
  }
}

// One match or list filled again and again, as the search of an item does, holds what a new one
// would: nothing is left of the one before.
TEST(MemberResolution, IntoKeptRoom) {
  std::vector<const MemberCase*> order;
  for (const MemberCase& c : kMemberCases) order.push_back(&c);
  for (auto at = std::rbegin(kMemberCases); at != std::rend(kMemberCases); ++at) order.push_back(&*at);
  MemberMatch kept;
  for (const MemberCase* c : order) {
    SCOPED_TRACE(std::string(c->cls) + "." + std::string(c->query.name));
    const ClassInfo* cls = PluginHost().FindClass(c->cls);
    ASSERT_NE(cls, nullptr);
    ResolveMember(*cls, c->query, kept);
    const MemberMatch fresh = ResolveMember(*cls, c->query);
    EXPECT_TRUE(SameMatch(kept, fresh));
    if (fresh.kind == MemberMatch::Kind::None) {
      EXPECT_EQ(kept.owner, nullptr);  // no class declares it
    }
  }
  const ClassInfo* request = PluginHost().FindClass("NSURLRequestQVZ");
  ASSERT_NE(request, nullptr);
  std::vector<const MethodInfo*> fit;
  for (size_t n : {1, 0, 3, 2, 1, 5}) {
    FittingConstructors(*request, n, fit);
    EXPECT_EQ(fit, FittingConstructors(*request, n)) << n;
  }
}

// The uses of an item keep no more room than a list grown one by one would: none for an item
// without uses, at most twice theirs otherwise (the search makes room for many at once).
TEST(ItemUses, KeepLittleRoom) {
  for (size_t count : {0, 1, 2, 5, 31, 32, 33, 100}) {
    std::string body;
    for (size_t k = 0; k < count; ++k) body += "Dim r" + std::to_string(k) + " As NSURLRequestQVZ\n";
    const auto a = AuditText(ModuleText(body));
    const ProjectTables tables = BuildTables(PluginAnswers().Classes(), {ReadDeclarations(a->code)});
    const std::vector<Use> uses = FindItemUses(tables, PluginAnswers(), a->code);
    ASSERT_EQ(uses.size(), count);
    EXPECT_LE(uses.capacity(), 2 * count) << count;
  }
}

// The fingerprints of a snippet's reported uses.
std::vector<std::string> Fingerprints(const std::string& body) {
  const auto a = AuditText(ModuleText(body));
  std::vector<std::string> out;
  for (const Use& u : a->uses)
    if (u.compiled != Compiled::Guarded && !u.accepted) out.push_back(u.fingerprint);
  return out;
}

// "new" or "unchanged" for each reported use of `now` against a baseline of `before`.
std::vector<std::string> AgainstBaseline(const std::string& before, const std::string& now) {
  const Baseline baseline = Baseline::Of(Fingerprints(before));
  auto a = AuditText(ModuleText(now));
  baseline.Apply(a->uses);
  std::vector<std::string> out;
  for (const Use& u : a->uses) {
    if (u.compiled == Compiled::Guarded || u.accepted) {
      EXPECT_EQ(u.baseline, Use::Baseline::None);
      continue;
    }
    out.push_back(std::string(RuleOf(u.rule).id) + " " +
                  (u.baseline == Use::Baseline::Unchanged ? "unchanged" : "new"));
  }
  return out;
}

struct BaselineCase {
  const char* what;
  const char* before;
  const char* now;
  std::vector<std::string> uses;
};

const BaselineCase kBaselineCases[] = {
    {"the same code",
     "Var c As NSURLCacheQVZ\nc.removeAllCachedResponses",
     "Var c As NSURLCacheQVZ\nc.removeAllCachedResponses",
     {"QVZ302 unchanged", "QVZ203 unchanged"}},
    {"lines added above",
     "Var c As NSURLCacheQVZ\nc.removeAllCachedResponses",
     "Var c As NSURLCacheQVZ\nVar i As Integer\n\nc.removeAllCachedResponses",
     {"QVZ302 unchanged", "QVZ203 unchanged"}},
    {"a new indent",
     "Var c As NSURLCacheQVZ\nc.removeAllCachedResponses",
     "Var c As NSURLCacheQVZ\n    c.removeAllCachedResponses",
     {"QVZ302 unchanged", "QVZ203 unchanged"}},
    {"an edited line",
     "Var c As NSURLCacheQVZ\nc.removeAllCachedResponses",
     "Var c As NSURLCacheQVZ\nc.removeAllCachedResponses // now",
     {"QVZ302 unchanged", "QVZ203 new"}},
    {"a second equal line",
     "Var c As NSURLCacheQVZ\nc.removeAllCachedResponses",
     "Var c As NSURLCacheQVZ\nc.removeAllCachedResponses\nc.removeAllCachedResponses",
     {"QVZ302 unchanged", "QVZ203 unchanged", "QVZ203 new"}},
    {"an accepted use is no baseline",
     "Var c As NSURLCacheQVZ\nc.removeAllCachedResponses ' qvz-audit: accept QVZ203",
     "Var c As NSURLCacheQVZ\nc.removeAllCachedResponses",
     {"QVZ302 unchanged", "QVZ203 new"}},
};

TEST(BaselineMatching, ByItemRuleLineAndPlace) {
  for (const BaselineCase& c : kBaselineCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(AgainstBaseline(c.before, c.now), c.uses);
  }
}

// A small report: an undecided error, a note, a guarded use and an accepted one.
const char* const kReportBody =
    "#If DebugBuild\nVar c As New NSURLConnectionQVZ(Nil)\n#EndIf\n"
    "Var cache As NSURLCacheQVZ\n"
    "#If TargetMacOS\ncache.removeAllCachedResponses\n#EndIf\n"
    "cache.removeAllCachedResponses ' qvz-audit: accept QVZ203 -- reviewed";

std::string Emit(AuditFormat format, const Audited& a, Summary& summary, bool sarifSuppressed = false) {
  std::vector<Use> uses = a.uses;  // as the audit marks them: below the format's least level left out
  LeaveOut({}, FormatOf(format).minLevel, uses);
  ReadNotes notes;
  ReportHead head{a.project, 1, 11, notes, false};
  head.minLevel = FormatOf(format).minLevel;
  head.sarifSuppressed = sarifSuppressed;
  std::ostringstream out;
  const std::unique_ptr<Report> report = StartReport(format, head, out);
  summary = {};
  for (const Use& u : uses) summary.Add(u);
  report->Item(a.code, uses);
  report->End(summary);
  return out.str();
}

TEST(Emitters, TextShowsLevelAndCompileState) {
  const auto a = AuditText(ModuleText(kReportBody));
  Summary s;
  const std::string text = Emit(AuditFormat::Text, *a, s);
  EXPECT_EQ(text.rfind("audit of checks.xojo_project: items 1, classes registered by the plugin 11\n", 0), 0u);
  EXPECT_NE(text.find("\nChecks.xojo_code (Module Checks)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  6:18    error (undecided) QVZ101: Var c As New NSURLConnectionQVZ(Nil)\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("          suggestion: guard the code with #If TargetMacOS\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  8:18    note QVZ302: Var cache As NSURLCacheQVZ\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("QVZ203"), std::string::npos) << "guarded and accepted uses are not listed\n" << text;
  EXPECT_NE(
      text.find("\nuses found 4: reported 1, guarded 1, undecided 1, accepted 1; errors 1, warnings 0, notes 1\n"),
      std::string::npos)
      << text;
  EXPECT_TRUE(s.Findings());
}

TEST(Emitters, JsonKeepsEveryUse) {
  const auto a = AuditText(ModuleText(kReportBody));
  Summary s;
  const nlohmann::json doc = nlohmann::json::parse(Emit(AuditFormat::Json, *a, s));
  ASSERT_EQ(doc["items"].size(), 1u);
  const auto& uses = doc["items"][0]["uses"];
  ASSERT_EQ(uses.size(), 4u);
  EXPECT_EQ(uses[0]["rule"], "QVZ101");
  EXPECT_EQ(uses[0]["severity"], "error");
  EXPECT_EQ(uses[0]["compiled"], "undecided");
  EXPECT_EQ(uses[0]["conditions"], nlohmann::json::array({"DebugBuild"}));
  EXPECT_EQ(uses[0]["suggestion"], "guard the code with #If TargetMacOS");
  EXPECT_EQ(uses[2]["compiled"], "guarded");
  EXPECT_EQ(uses[3]["accepted"], true);
  EXPECT_EQ(uses[3]["justification"], "reviewed");
  EXPECT_FALSE(uses[1].contains("suggestion"));  // a note has none
  for (const auto& u : uses) EXPECT_TRUE(u["fingerprint"].is_string());
  EXPECT_EQ(doc["summary"]["errors"], 1);
  EXPECT_EQ(doc["summary"]["undecided"], 1);
  EXPECT_EQ(doc["summary"]["accepted"], 1);
}

TEST(Emitters, SarifGivesTheRulesLevel) {
  const auto a = AuditText(ModuleText(kReportBody));
  Summary s;
  const nlohmann::json doc = nlohmann::json::parse(Emit(AuditFormat::Sarif, *a, s));
  EXPECT_EQ(doc["version"], "2.1.0");
  const auto& run = doc["runs"][0];
  EXPECT_EQ(run["tool"]["driver"]["rules"].size(), kRules.size());
  // Code scanning honours no suppressions: by default only the reported uses of level warning and
  // above are results.
  const auto& results = run["results"];
  ASSERT_EQ(results.size(), 1u) << results.dump(1);
  EXPECT_EQ(results[0]["ruleId"], "QVZ101");
  EXPECT_EQ(results[0]["level"], "error");  // undecided, and still the rule's level
  EXPECT_EQ(results[0]["properties"]["compiled"], "undecided");
  EXPECT_EQ(results[0]["locations"][0]["physicalLocation"]["region"]["startColumn"], 18);
  EXPECT_FALSE(results[0].contains("suppressions"));
}

TEST(Emitters, SarifKeepsTheOthersAsSuppressedWhenAsked) {
  const auto a = AuditText(ModuleText(kReportBody));
  Summary s;
  const nlohmann::json doc = nlohmann::json::parse(Emit(AuditFormat::Sarif, *a, s, true));
  const auto& results = doc["runs"][0]["results"];
  ASSERT_EQ(results.size(), 4u) << results.dump(1);
  EXPECT_EQ(results[0]["level"], "error");
  EXPECT_FALSE(results[0].contains("suppressions"));
  EXPECT_EQ(results[1]["level"], "note");
  EXPECT_EQ(results[1]["suppressions"][0]["kind"], "external");  // below the least level
  EXPECT_EQ(results[2]["suppressions"][0]["justification"], "not compiled for Windows or Linux (#If)");
  EXPECT_EQ(results[3]["suppressions"][0]["justification"], "reviewed");
  for (const auto& r : results) EXPECT_TRUE(r["partialFingerprints"]["qvzAuditUse/v1"].is_string());
}

// Every format of the table writes a report that its reader takes whole (the text format is for
// people), and the report of a project never built for the targets.
TEST(Emitters, EveryFormatOfTheTable) {
  const auto a = AuditText(ModuleText(kReportBody));
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.name);
    Summary s;
    const std::string report = Emit(f.format, *a, s);
    EXPECT_FALSE(report.empty());
    EXPECT_EQ(report.back(), '\n');
    std::ostringstream never;
    Project mobile = a->project;
    mobile.typeValue = "iOS";
    WriteNeverBuilt(mobile, f.format, never);
    EXPECT_NE(never.str().find("a project of Type=iOS is never built"), std::string::npos) << never.str();
    switch (f.format) {
      case AuditFormat::Text:
        break;
      case AuditFormat::Json:
      case AuditFormat::Sarif:
        EXPECT_FALSE(nlohmann::json::parse(report, nullptr, false).is_discarded()) << report;
        EXPECT_FALSE(nlohmann::json::parse(never.str(), nullptr, false).is_discarded()) << never.str();
        break;
      case AuditFormat::Gcc:
      case AuditFormat::Github: {
        // One finding a line, as a problem matcher or the Actions runner reads it.
        const std::regex line(f.format == AuditFormat::Gcc ? "[^:\\n]+:[0-9]+:[0-9]+: (error|warning|note): [^\\n]+"
                                                           : "::(error|warning|notice) [^:\\n]*::[^\\n]+");
        const std::string neverText = never.str();
        for (const std::string* text : {&report, &neverText}) {
          std::istringstream lines(*text);
          for (std::string l; std::getline(lines, l);) EXPECT_TRUE(std::regex_match(l, line)) << l;
        }
        break;
      }
    }
  }
}

}  // namespace
}  // namespace qvzhost::audit

namespace qvzhost::audit {
namespace {

// Items of every kind a part can be: uses of each compile state, none reported, a long line of
// several uses (its length counted once), and one with no use at all.
std::vector<std::unique_ptr<Audited>> PartItems() {
  const std::string longLine = "Var a As NSURLCacheQVZ, b As NSURLCacheQVZ // " + std::string(300, 'x') +
                               " NSURLCacheQVZ.sharedURLCache.removeAllCachedResponses";
  const char* const bodies[] = {kReportBody, "#If TargetMacOS\nVar c As NSURLCacheQVZ\n#EndIf", "Var i As Integer",
                                longLine.c_str(), kReportBody};
  std::vector<std::unique_ptr<Audited>> items;
  for (const char* body : bodies) {
    items.push_back(AuditText(ModuleText(body)));
    items.back()->item->name = "Checks" + std::to_string(items.size());
  }
  return items;
}

struct PartOptions {
  AuditFormat format;
  bool sarifSuppressed = false, colour = false;
};
std::vector<PartOptions> EveryPartOptions() {
  std::vector<PartOptions> all;
  for (const Format& f : kFormats)
    for (const bool suppressed : {false, true})
      for (const bool colour : {false, true}) all.push_back({f.format, suppressed, colour});
  return all;
}
std::string Named(const PartOptions& o) {
  return std::string(FormatOf(o.format).name) + (o.sarifSuppressed ? " suppressed" : "") + (o.colour ? " colour" : "");
}

// A report of the items, their uses marked as the audit marks them.
struct PartReport {
  PartReport(const PartOptions& o, const std::vector<std::unique_ptr<Audited>>& items)
      : head{items[0]->project, items.size(), 11, notes, false} {
    head.minLevel = FormatOf(o.format).minLevel;
    head.sarifSuppressed = o.sarifSuppressed;
    head.colour = o.colour;
    report = StartReport(o.format, head, out);
    for (const auto& a : items) {
      uses.push_back(a->uses);
      LeaveOut({}, head.minLevel, uses.back());
      codes.push_back(&a->code);
    }
  }
  void Make(size_t i, ReportPart& part) const { report->MakePart(*codes[i], uses[i], part); }
  // The parts written in order, then the end.
  std::string Write(const std::vector<ReportPart>& parts) {
    Summary summary;
    for (const auto& u : uses)
      for (const Use& use : u) summary.Add(use);
    for (const ReportPart& part : parts) report->Write(part);
    report->End(summary);
    return out.str();
  }
  ReadNotes notes;
  ReportHead head;
  std::ostringstream out;
  std::unique_ptr<Report> report;
  std::vector<std::vector<Use>> uses;
  std::vector<const ItemCode*> codes;
};

// What crosses items (JSON's comma, SARIF's count of results) is the writer's: parts made last to
// first, each made again after another's, write the report that parts made in order write.
TEST(Emitters, PartsWrittenInOrderWhateverOrderTheyWereMade) {
  const auto items = PartItems();
  const size_t n = items.size();
  for (const PartOptions& o : EveryPartOptions()) {
    SCOPED_TRACE(Named(o));
    PartReport inOrder(o, items), reversed(o, items);
    std::vector<ReportPart> parts(n), again(n);
    for (size_t i = 0; i < n; ++i) inOrder.Make(i, parts[i]);
    for (size_t i = n; i-- > 0;) reversed.Make(i, again[i]);
    for (size_t i = 0; i < n; ++i) {
      reversed.Make((i + 1) % n, again[i]);
      reversed.Make(i, again[i]);
    }
    const std::string report = inOrder.Write(parts);
    EXPECT_EQ(reversed.Write(again), report);
    if (o.format == AuditFormat::Json || o.format == AuditFormat::Sarif) {
      EXPECT_FALSE(nlohmann::json::parse(report, nullptr, false).is_discarded()) << report;
    }
  }
}

// Parts are made on the pool's threads at once: two threads making every part again and again
// make the bytes one thread makes alone.
TEST(Emitters, PartsMadeOnTwoThreadsAtOnce) {
  const auto items = PartItems();
  const size_t n = items.size();
  for (const PartOptions& o : EveryPartOptions()) {
    SCOPED_TRACE(Named(o));
    const PartReport r(o, items);
    std::vector<ReportPart> alone(n);
    for (size_t i = 0; i < n; ++i) r.Make(i, alone[i]);
    size_t differ[2] = {0, 0};
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 2; ++t)
      threads.emplace_back([&, t] {
        ReportPart part;
        for (int round = 0; round < 200; ++round)
          for (size_t i = 0; i < n; ++i) {
            const size_t k = t == 0 ? i : n - 1 - i;
            r.Make(k, part);
            if (part.text != alone[k].text || part.ends != alone[k].ends || part.entries != alone[k].entries)
              ++differ[t];
          }
      });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(differ[0], 0u);
    EXPECT_EQ(differ[1], 0u);
  }
}

// A report reaches its stream in pieces that end at the first end of a use where the text reaches
// 64 KiB: a run that stops at an item that changed while read has written what it always wrote.
TEST(Emitters, FlushedAtTheFirstUseEndPastAChunk) {
  struct Pieces : std::stringbuf {
    std::vector<size_t> sizes;
    std::streamsize xsputn(const char* s, std::streamsize n) override {
      sizes.push_back(static_cast<size_t>(n));
      return std::stringbuf::xsputn(s, n);
    }
  };
  std::string body = "Var c As NSURLCacheQVZ\n";
  for (int i = 0; i < 3000; ++i) body += "c.removeAllCachedResponses\n";
  std::vector<std::unique_ptr<Audited>> items;
  for (const char* name : {"First", "Second"}) {
    items.push_back(AuditText(ModuleText(body)));
    items.back()->item->name = name;
  }
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.name);
    const PartReport r({f.format}, items);
    std::vector<ReportPart> parts(items.size());
    for (size_t i = 0; i < items.size(); ++i) r.Make(i, parts[i]);
    ASSERT_GT(parts[0].ends.size(), 100u);
    // Where each use ends in the report: the head before the parts, a separator between them.
    Pieces pieces;
    std::ostream out(&pieces);
    ReadNotes notes;
    ReportHead head{items[0]->project, items.size(), 11, notes, false};
    head.minLevel = FormatOf(f.format).minLevel;
    const std::unique_ptr<Report> report = StartReport(f.format, head, out);
    for (const ReportPart& part : parts) report->Write(part);
    report->End(Summary{});
    const std::string written = pieces.str();
    ASSERT_GE(pieces.sizes.size(), 3u);
    pieces.sizes.pop_back();  // the end's
    const size_t firstStart = written.find(parts[0].text);
    ASSERT_NE(firstStart, std::string::npos);
    const size_t lastStart = written.find(parts[1].text, firstStart + parts[0].text.size());
    ASSERT_NE(lastStart, std::string::npos);
    std::vector<size_t> ends;
    for (size_t e : parts[0].ends) ends.push_back(firstStart + e);
    for (size_t e : parts[1].ends) ends.push_back(lastStart + e);
    size_t at = 0;
    for (size_t size : pieces.sizes) {
      at += size;
      EXPECT_GE(size, size_t{64 * 1024});
      const auto end = std::find(ends.begin(), ends.end(), at);
      ASSERT_NE(end, ends.end()) << "a piece ends at byte " << at << ", not at the end of a use";
      if (end != ends.begin()) {
        EXPECT_LT(*(end - 1) - (at - size), size_t{64 * 1024}) << "an earlier end reached it";
      }
    }
  }
}

}  // namespace
}  // namespace qvzhost::audit
