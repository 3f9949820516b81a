// The plain-words answers, found by calling the built plugin's members through the host: what a
// Xojo user's code gets from each member on this platform.
#include "host/answers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin_fixture.h"

namespace {

using qvzhost::AnswerAll;
using qvzhost::ClassAnswers;
using qvzhost::FindAnswers;
using qvzhost::MemberAnswer;
using qvzhost::MemberKind;
using qvzhost::Value;
using qvztest::LoadPlugin;

// Looks a member up in three steps: class, then kind, then the registered text. The result refers
// to an entry reached through `all`, so the vector must outlive every use of the reference; the
// tests keep it in a local for that reason.
const MemberAnswer& Member(const std::vector<ClassAnswers>& all, const std::string& cls, MemberKind kind,
                           const std::string& registered) {
  // FindAnswers gives nullptr for a class without answers, so the check has to come before OfKind.
  // Throwing rather than returning a dummy ends the test with a message that names the class.
  const ClassAnswers* c = FindAnswers(all, cls);
  if (c == nullptr) throw std::runtime_error(cls + " not answered");
  // The text is compared letter for letter, unlike the class lookup, which ignores case. A table
  // row therefore has to repeat the registered spelling, such as "Memoryblock" with a small b, and
  // one wrong letter ends in the throw below.
  for (const MemberAnswer* m : c->OfKind(kind)) {
    if (m->registered == registered) return *m;
  }
  throw std::runtime_error(cls + " has no answer for \"" + registered + "\"");
}

// The closing half of the answer for constructors with a Handle guard. Rows put it after "; ", so
// NSURLRequestQVZ reads "creates the object; called on an object whose Handle is not 0, raises
// ...". NSMutableURLRequestQVZ has no guard, and its row stops at "creates the object".
constexpr const char* kTooOften =
    "called on an object whose Handle is not 0, raises UnsupportedOperationException: Constructor called too "
    "often. Object is already initialized.";

// One member of each kind of answer, in the host's own words.
TEST(Answers, SayWhatEachKindOfMemberDoes) {
  auto host = LoadPlugin();
  const auto all = AnswerAll(*host);
  // `plain` is a std::string while the other texts are plain pointers, because some rows join
  // their first half to kTooOften at run time. The first operand of such a row must already be a
  // std::string, since two character pointers can't be added.
  const struct {
    const char* cls;
    MemberKind kind;
    const char* registered;
    std::string plain;
  } cases[] = {
      {"NSURLConnectionQVZ", MemberKind::Constructor, "Constructor(request as NSURLRequestQVZ)",
       std::string("raises NilObjectException: NSURLRequestQVZ is nil; ") + kTooOften},
      {"NSURLDownloadQVZ", MemberKind::Constructor, "Constructor(resumeData as Memoryblock, path as string)",
       std::string("with resumeData Nil, raises NilObjectException: resumeData is nil; otherwise creates the "
                   "object; ") +
           kTooOften},
      {"NSURLRequestQVZ", MemberKind::Constructor, "Constructor(url as string)",
       std::string("creates the object; ") + kTooOften},
      {"NSMutableURLRequestQVZ", MemberKind::Constructor, "Constructor(url as string)", "creates the object"},
      {"NSURLCredentialQVZ", MemberKind::Constructor, "Constructor", "creates the object"},
      {"NSURLResponseQVZ", MemberKind::Method, "statusCode as integer", "returns -1"},
      {"NSURLResponseQVZ", MemberKind::Method, "expectedContentLength as int64", "returns -1"},
      {"NSURLRequestQVZ", MemberKind::Method, "timeoutInterval as double", "returns 0.0"},
      {"NSURLRequestQVZ", MemberKind::Method, "cachePolicy as integer", "returns 0"},
      {"NSURLRequestQVZ", MemberKind::Method, "isHTTPRequest as boolean", "returns False"},
      {"NSURLRequestQVZ", MemberKind::Method, "HTTPMethod as string", "returns \"\" (an empty string)"},
      {"NSURLRequestQVZ", MemberKind::Method, "copy as NSURLRequestQVZ", "returns Nil"},
      {"NSURLConnectionQVZ", MemberKind::Method, "start", "does nothing"},
      {"NSURLDownloadQVZ", MemberKind::Method, "deletesFileUponFailure as boolean",
       "returns False; assigning it does nothing"},
      {"NSURLConnectionQVZ", MemberKind::SharedMethod,
       "sendSynchronousRequest(request as NSURLRequestQVZ, byref response as NSURLResponseQVZ, byref error as "
       "NSErrorQVZ) as Memoryblock",
       "returns Nil; sets response and error to Nil"},
      {"NSURLCacheQVZ", MemberKind::SharedMethod, "setSharedURLCache(cache as NSURLCacheQVZ)", "does nothing"},
      {"NSURLConnectionQVZ", MemberKind::Property, "Handle As Integer", "keeps what is assigned (0 at first)"},
      {"NSURLCacheQVZ", MemberKind::Property, "memoryCapacity As UInt64", "returns 0; assigning it does nothing"},
      {"NSURLCredentialQVZ", MemberKind::Property, "user As String", "returns \"\" (an empty string); read-only"},
      {"NSURLCredentialQVZ", MemberKind::SharedProperty, "Debugging As Boolean",
       "keeps what is assigned (False at first)"},
      {"NSURLDownloadQVZ", MemberKind::Event, "didBegin", "never fires"},
      {"NSURLResponseQVZ", MemberKind::Constant, "NSURLResponseUnknownLength=-1", "-1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + " " + c.registered);
    // Compares the full sentence, so a changed word or punctuation mark in the answers fails here.
    // A missing member throws inside Member and ends the test at that row, leaving later rows
    // unchecked.
    EXPECT_EQ(Member(all, c.cls, c.kind, c.registered).plain, c.plain);
  }
  // Answers come from real calls into the plugin, and those calls can create objects. The test
  // holds no object itself, so a reference still open at this point was left by AnswerAll.
  qvztest::ExpectLedgerBalanced(*host);
}

// `raises` holds what a plain use always raises, and nothing for a constructor that raises only
// for some arguments.
TEST(Answers, RaisesOnlyForConstructorsThatAlwaysRaise) {
  auto host = LoadPlugin();
  const auto all = AnswerAll(*host);
  // Collected in the order of the classes and of their members. The expected list below depends on
  // that order, with NSURLDownloadQVZ ahead of NSURLConnectionQVZ.
  std::vector<std::string> raising;
  for (const auto& c : all) {
    for (const auto& m : c.members) {
      // `raises` is optional and is dereferenced just below, so members without it must be skipped
      // first. The two NSURLDownloadQVZ constructors that take resumeData have to fall out here,
      // because they raise for Nil data but create the object otherwise.
      if (!m.raises) continue;
      raising.push_back(c.cls->name + " " + m.registered + ": " + m.raises->className + " " +
                        m.raises->message.value_or("(no message)"));
    }
  }
  // The whole list is compared, not just searched: a further member that starts to raise on plain
  // use fails the test as surely as one that stops raising.
  EXPECT_EQ(raising, (std::vector<std::string>{
                         "NSURLDownloadQVZ Constructor(request as NSURLRequestQVZ): NilObjectException "
                         "NSURLRequestQVZ is nil",
                         "NSURLConnectionQVZ Constructor(request as NSURLRequestQVZ): NilObjectException "
                         "NSURLRequestQVZ is nil",
                         "NSURLConnectionQVZ Constructor(request as NSURLRequestQVZ, startImmediately as boolean): "
                         "NilObjectException NSURLRequestQVZ is nil",
                     }));
}

// The ways a constructor raises, one case each, with the arguments that matter.
TEST(Answers, ListEachWayAConstructorRaises) {
  auto host = LoadPlugin();
  // With false, AnswerAll leaves `reference` empty for everything but constants, as
  // CoverEveryRegisteredMember checks. The raise cases are filled in either way.
  const auto all = AnswerAll(*host, false);
  // Flattens each raise case into one line: the number of `when`, the arguments that matter, then
  // the exception. A Nil resumeData gives "1 resumeData: NilObjectException: resumeData is nil
  // (error number 0)".
  const auto cases = [&](const char* cls, const char* registered) {
    std::vector<std::string> out;
    for (const auto& r : Member(all, cls, MemberKind::Constructor, registered).raiseCases) {
      std::string args;
      // The blank goes in front of each name, so a case without arguments becomes "2: ..." with no
      // stray space before the colon.
      for (const auto& a : r.arguments) args += " " + a;
      // The enum is written as its number, so reordering its values breaks the expected texts. In
      // the rows below, 0 goes with a raise whatever the arguments, 1 with a raise for the named
      // argument, and 2 with a Handle that is not 0.
      out.push_back(std::to_string(static_cast<int>(r.when)) + args + ": " + r.exception.ToString());
    }
    return out;
  };
  // Same message as kTooOften but in the form of the exception's ToString, with class name and
  // error number, so the two constants can't replace each other.
  const std::string tooOften =
      "2: UnsupportedOperationException: Constructor called too often. Object is already initialized. (error "
      "number 0)";
  // Order counts: the case that depends on an argument comes before the one for an object already
  // initialised.
  EXPECT_EQ(
      cases("NSURLDownloadQVZ", "Constructor(resumeData as Memoryblock, path as folderitem)"),
      (std::vector<std::string>{"1 resumeData: NilObjectException: resumeData is nil (error number 0)", tooOften}));
  EXPECT_EQ(cases("NSURLConnectionQVZ", "Constructor(request as NSURLRequestQVZ)"),
            (std::vector<std::string>{"0: NilObjectException: NSURLRequestQVZ is nil (error number 0)", tooOften}));
  // One case only: this constructor accepts Nil for its response and data, so the Handle guard is
  // all that can raise.
  EXPECT_EQ(cases("NSCachedURLResponseQVZ",
                  "Constructor(response as NSURLResponseQVZ, data as MemoryBlock, userInfo as Dictionary = nil, "
                  "storagePolicy as Integer = 0)"),
            std::vector<std::string>{tooOften});
  // An empty list is the expected result for a constructor without any guard. Member would have
  // thrown if the constructor itself were absent, so empty can't mean "not found".
  EXPECT_EQ(cases("NSMutableURLRequestQVZ", "Constructor(url as string)"), std::vector<std::string>{});
}

// Every member of every class gets an answer, the lists follow the records, only the trace
// switch is hidden, and the calls leave no reference behind.
TEST(Answers, CoverEveryRegisteredMember) {
  auto host = LoadPlugin();
  const auto all = AnswerAll(*host, false);
  // Must be an ASSERT, since the loop uses one index for both lists and would read past the end of
  // the host's classes if the answers were longer.
  ASSERT_EQ(all.size(), host->Classes().size());
  std::vector<std::string> hidden;
  for (size_t i = 0; i < all.size(); ++i) {
    const qvzhost::ClassInfo& cls = *host->Classes()[i];
    SCOPED_TRACE(cls.name);
    // Compares addresses, not contents: an answer points at the host's own class record. Answers
    // are thus usable only while that host is alive, and they come in the host's class order.
    EXPECT_EQ(all[i].cls, &cls);
    // Constructors need no term of their own because they are registered among the methods. A
    // member answered twice or left out changes the total.
    EXPECT_EQ(all[i].members.size(), cls.methods.size() + cls.properties.size() + cls.sharedProperties.size() +
                                         cls.sharedMethods.size() + cls.events.size() + cls.constants.size());
    for (const auto& m : all[i].members) {
      EXPECT_FALSE(m.plain.empty()) << m.registered;
      EXPECT_TRUE(m.reference.empty() || m.kind == MemberKind::Constant) << m.registered << ": not asked for";
      // Catches the word "refuses" anywhere in an answer; the expected wording for a failing call
      // is "raises", as in the tables above.
      EXPECT_EQ(m.plain.find("refuses"), std::string::npos) << m.registered << ": " << m.plain;
      if (m.kind == MemberKind::Event) {
        EXPECT_EQ(m.plain, "never fires");
      }
      if (m.hidden) hidden.push_back(cls.name + "." + m.name);
    }
  }
  // Compares the complete list, so hiding a second member by accident fails just as showing the
  // trace switch would.
  EXPECT_EQ(hidden, std::vector<std::string>{"NSURLCredentialQVZ.Debugging"});
  // The odd spelling shows that class lookup ignores case. The index 9 ties the test to the
  // registration order: inserting a class ahead of NSURLCacheQVZ means changing it here and in the
  // Find check below.
  EXPECT_EQ(FindAnswers(all, "nsurlcacheqvz"), &all[9]);
  // NSErrorQVZ appears as a parameter type in declarations but is not a registered class, so it
  // must have no answers.
  EXPECT_EQ(FindAnswers(all, "NSErrorQVZ"), nullptr);
  // Find also ignores case and returns every overload of the name, two in this case, rather than
  // stopping at the first.
  EXPECT_EQ(all[9].Find("REMOVECACHEDRESPONSESSINCEDATE").size(), 2u);
  qvztest::ExpectLedgerBalanced(*host);
}

// Answering touches the trace switch and puts it back as it found it.
TEST(Answers, LeaveTheTraceSwitchAsTheyFoundIt) {
  // Both starting states are needed: a run that simply switched tracing off at the end would pass
  // with false and fail with true.
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "QVZDEBUG=1" : "QVZDEBUG unset");
    // The second argument is the value of QVZDEBUG for this load, and nullopt leaves it unset. A
    // new host per round keeps the first state from leaking into the second.
    auto host = LoadPlugin({}, on ? std::optional<std::string>("1") : std::nullopt);
    AnswerAll(*host);
    const Value now = host->SharedGet("NSURLCredentialQVZ", "Debugging");
    EXPECT_EQ(now.boolean, on);
    // Takes whatever events the round left without comparing them; this test looks at the switch
    // alone.
    host->TakeEvents();
  }
}

// Declarations as a Xojo user writes them, from the registered texts.
TEST(Answers, WriteDeclarationsTheXojoWay) {
  auto host = LoadPlugin();
  const auto all = AnswerAll(*host, false);
  // What the rewriting has to do: a member with a result becomes a Function and one without a Sub,
  // keywords and known types get their usual capitals ("Memoryblock" to "MemoryBlock", "nil" to
  // "Nil"), and empty parentheses are added, so "start" becomes "Sub start()". Names of members
  // and parameters keep their registered spelling, and a constant gains the type Integer.
  const struct {
    const char* cls;
    MemberKind kind;
    const char* registered;
    const char* xojo;
  } cases[] = {
      {"NSURLConnectionQVZ", MemberKind::SharedMethod,
       "sendSynchronousRequest(request as NSURLRequestQVZ, byref response as NSURLResponseQVZ, byref error as "
       "NSErrorQVZ) as Memoryblock",
       "Shared Function sendSynchronousRequest(request As NSURLRequestQVZ, ByRef response As NSURLResponseQVZ, "
       "ByRef error As NSErrorQVZ) As MemoryBlock"},
      {"NSURLCredentialQVZ", MemberKind::SharedMethod,
       "credentialWithPKCS12(Data as MemoryBlock, Password as String = \"\") as NSURLCredentialQVZ",
       "Shared Function credentialWithPKCS12(Data As MemoryBlock, Password As String = \"\") As "
       "NSURLCredentialQVZ"},
      {"NSCachedURLResponseQVZ", MemberKind::Constructor,
       "Constructor(response as NSURLResponseQVZ, data as MemoryBlock, userInfo as Dictionary = nil, "
       "storagePolicy as Integer = 0)",
       "Constructor(response As NSURLResponseQVZ, data As MemoryBlock, userInfo As Dictionary = Nil, "
       "storagePolicy As Integer = 0)"},
      {"NSURLCredentialQVZ", MemberKind::Constructor, "Constructor", "Constructor()"},
      {"NSURLConnectionQVZ", MemberKind::Method, "start", "Sub start()"},
      {"NSURLDownloadQVZ", MemberKind::Method, "setDestination(path as folderitem, allowOverwrite as boolean)",
       "Sub setDestination(path As FolderItem, allowOverwrite As Boolean)"},
      {"NSURLResponseQVZ", MemberKind::Method, "expectedContentLength as int64",
       "Function expectedContentLength() As Int64"},
      {"NSURLCacheQVZ", MemberKind::SharedMethod, "setSharedURLCache(cache as NSURLCacheQVZ)",
       "Shared Sub setSharedURLCache(cache As NSURLCacheQVZ)"},
      {"NSURLConnectionQVZ", MemberKind::Event,
       "willSendRequest(request as NSURLRequestQVZ, redirectResponse as NSURLResponseQVZ) as NSURLRequestQVZ",
       "Event willSendRequest(request As NSURLRequestQVZ, redirectResponse As NSURLResponseQVZ) As "
       "NSURLRequestQVZ"},
      {"NSURLCacheQVZ", MemberKind::Property, "memoryCapacity As UInt64", "Property memoryCapacity As UInt64"},
      {"NSURLCredentialQVZ", MemberKind::SharedProperty, "Debugging As Boolean",
       "Shared Property Debugging As Boolean"},
      {"NSURLResponseQVZ", MemberKind::Constant, "NSURLResponseUnknownLength=-1",
       "Const NSURLResponseUnknownLength As Integer = -1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + " " + c.registered);
    // Looked up by the registered text and compared with the rewritten one, so each row pins both
    // spellings of the same member.
    EXPECT_EQ(Member(all, c.cls, c.kind, c.registered).declaration, c.xojo);
  }
}

}  // namespace
