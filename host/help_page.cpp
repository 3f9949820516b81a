/*
 * Builds the plugin's HTML help page as one string. The page object first collects what each
 * registered class's members answer, then writes its sections in a fixed order into one shared
 * string stream, with declarations, answers and class names linked to one another by anchors.
 * Prose, summaries and rule examples come from constant tables here, and compile-time checks keep
 * the examples in step with the audit's rules. The tracing section is the one writer that calls
 * the host again: it switches tracing on, runs a constructor, and puts the switch back.
 */
#include "host/help_page.h"

#include <cctype>
#include <iterator>
#include <set>
#include <sstream>
#include <string_view>
#include <vector>

#include "host/answers.h"
#include "host/audit/condition.h"
#include "host/audit/rules.h"
#include "host/values.h"

namespace qvzhost {

namespace {

// What each class is for, in one line.
struct Summary {
  // Compared with the registered name by content and letter case, so it must be spelled exactly as
  // the plugin registers it.
  const char* cls;
  // Plain text, not HTML: Class() escapes it when it writes the summary line.
  const char* text;
};
// The order of the entries has no effect on the page; the order of the class sections comes from
// the collected answers.
constexpr Summary kSummaries[] = {
    {"NSURLRequestQVZ", "A URL to load and how to load it: cache policy, timeout, headers and body."},
    {"NSMutableURLRequestQVZ", "A request whose URL, headers, body and policies can be changed."},
    {"NSURLResponseQVZ", "What a server answered: URL, MIME type, status code, length and headers."},
    {"NSURLDownloadQVZ", "Loads a request into a file, with events for progress and authentication."},
    {"NSURLConnectionQVZ", "Loads a request, at once or with events as the data arrives."},
    {"NSURLAuthenticationChallengeQVZ", "A server's demand for credentials while a request loads."},
    {"NSURLCredentialStorageQVZ", "The store of saved credentials."},
    {"NSURLProtectionSpaceQVZ", "The server, realm and authentication method a credential applies to."},
    {"NSURLCredentialQVZ", "A user name and password, or a client identity, that answers a challenge."},
    {"NSURLCacheQVZ", "The cache of loaded responses, in memory and on disk."},
    {"NSCachedURLResponseQVZ", "A response kept in the cache, with its data and storage policy."},
};

// A linear search that falls back to a general sentence, so a class registered without an entry in
// kSummaries still gets a summary. The result points to a string literal and stays valid after the
// call.
const char* SummaryOf(const std::string& cls) {
  for (const auto& s : kSummaries) {
    if (cls == s.cls) return s.text;
  }
  return "A class this plugin registers.";
}

// The link target is the class name itself, the same id that Class() puts on its heading. Callers
// pass only names that have a section on this page; any other name would give a link that leads
// nowhere.
std::string ClassLink(const std::string& name) {
  return "<a href=\"#" + HtmlEscape(name) + "\">" + HtmlEscape(name) + "</a>";
}

// A declaration as code, each registered class it names linked to its section.
std::string DeclarationHtml(const std::string& text, const std::set<std::string>& classes) {
  std::string out = "<code>";
  // The scan splits the text into words (letters, digits, underscores) and single other
  // characters; each piece is escaped on its own, so the markup added between them stays intact.
  size_t i = 0;
  while (i < text.size()) {
    // The cast matters: isalnum is undefined for a negative char, which a byte above 127 can be
    // where char is signed.
    if (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_') {
      size_t j = i;
      while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
      const std::string word = text.substr(i, j - i);
      // Only a word directly after "As " counts as a type, so a method or parameter that happens
      // to share a class's name is not linked. In "x As NSURLCacheQVZ" the word starts at 5 and
      // the three characters from 2 are "As ". The test i >= 3 comes first because i - 3 would
      // wrap around for a word near the start.
      const bool typeName = i >= 3 && text.compare(i - 3, 3, "As ") == 0;
      out += typeName && classes.count(word) ? ClassLink(word) : HtmlEscape(word);
      // Continues after the whole word. The first character was a word character, so j is greater
      // than i and the loop always moves on.
      i = j;
    } else {
      // Long declarations may wrap after an opening parenthesis or a comma.
      out += HtmlEscape(std::string_view(&text[i], 1));
      // An empty pair of parentheses gets no break point, nor does an opening parenthesis that
      // ends the text, so "()" is never split over two lines.
      if ((text[i] == '(' && i + 1 < text.size() && text[i + 1] != ')') || text[i] == ',') out += "<wbr>";
      ++i;
    }
  }
  return out + "</code>";
}

// "raises NilObjectException: text" with the class as code and the message quoted.
std::string ClauseHtml(const std::string& clause) {
  // For "raises NilObjectException: NSURLRequestQVZ is nil", at is 0 and colon is 25: the class
  // name is the 18 characters from 7, and the message starts at 27. Words before "raises " are
  // kept in front of the class name.
  const size_t at = clause.find("raises ");
  // When "raises " is missing, colon takes npos as well, so the one test below covers both a
  // clause that raises nothing and one without a message; either is returned as escaped text.
  const size_t colon = at == std::string::npos ? at : clause.find(": ", at);
  if (colon == std::string::npos) return HtmlEscape(clause);
  // 7 is the length of "raises ", including its space.
  const size_t name = at + 7;
  // The split is at the first ": " after the class name, so a message may itself contain a colon.
  return HtmlEscape(clause.substr(0, name)) + "<code>" + HtmlEscape(clause.substr(name, colon - name)) +
         "</code> &ldquo;" + HtmlEscape(clause.substr(colon + 2)) + "&rdquo;";
}

// The clauses one to a line; a constructor's refusal of a second call, explained once in the
// section on raising constructors, in short.
std::string AnswerHtml(const MemberAnswer& m) {
  std::vector<std::string> lines;
  // The number of clauses to print as they are; it drops by one when the last clause is replaced
  // by the short form.
  size_t shown = m.clauses.size();
  // Points into m.raiseCases, so it is valid only while m is. If several cases had this condition,
  // the last would be used.
  const RaiseCase* again = nullptr;
  for (const RaiseCase& r : m.raiseCases) {
    if (r.when == RaiseCase::When::HandleSet) again = &r;
  }
  // Relies on the order in which the clauses were built: with the refusal clause anywhere else, a
  // different clause would be dropped here and the refusal printed twice. The test for shown > 0
  // keeps the unsigned count from wrapping when there are no clauses.
  if (again != nullptr && shown > 0) --shown;  // that clause comes last
  for (size_t i = 0; i < shown; ++i) lines.push_back(ClauseHtml(m.clauses[i]));
  // The link goes to the section that Raising() writes, which explains this case once for all
  // classes; its id must stay "raising".
  if (again != nullptr)
    lines.push_back("called again once <code>Handle</code> is not 0, raises <code>" +
                    HtmlEscape(again->exception.className) + "</code> (<a href=\"#raising\">see above</a>)");
  // A constructor's cases one to a line; a member's few words on one.
  const char* between = m.kind == MemberKind::Constructor ? ";<br>" : "; ";
  std::string out;
  // The separator goes before each line but the first, so nothing trails at the end, and a member
  // without lines gives an empty cell.
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? between : "") + lines[i];
  return out;
}

// The col classes are the ones the tables' colgroups name. With the fixed table layout, columns
// without a class share what is left: in the constructor table 46% and 18% leave 36% for the
// exception, and in the rules table 19% and 10% leave 71%, about 35% for each of the two text
// columns.
constexpr const char* kStyle =
    R"(body { font-family: "Segoe UI", Helvetica, Arial, sans-serif; font-size: 15px; line-height: 1.45;
  color: #1d1d1d; background: #fff; margin: 0 auto; padding: 8px 20px 24px; max-width: 860px; }
h1 { font-size: 1.7em; margin: 0.4em 0 0.2em; }
h2 { font-size: 1.35em; margin: 1.6em 0 0.3em; padding-top: 0.4em; border-top: 2px solid #d6dbe4; }
h3 { font-size: 1.05em; margin: 1.1em 0 0.3em; }
h4 { font-size: 1em; margin: 1em 0 0.2em; }
p, ul, ol, pre, table { margin: 0.4em 0 0.8em; }
a { color: #0b57b0; }
code, pre { font-family: Consolas, "DejaVu Sans Mono", "Liberation Mono", monospace; font-size: 0.9em; }
pre { background: #f4f6f9; border: 1px solid #d6dbe4; padding: 8px 10px; white-space: pre-wrap; word-wrap: break-word; }
table { border-collapse: collapse; width: 100%; table-layout: fixed; }
th, td { border: 1px solid #d6dbe4; padding: 4px 8px; text-align: left; vertical-align: top;
  word-wrap: break-word; overflow-wrap: break-word; }
th { background: #eef1f6; font-weight: 600; }
col.decl { width: 58%; }
col.name { width: 70%; }
col.rdecl { width: 46%; }
col.when { width: 18%; }
col.rule { width: 19%; }
col.level { width: 10%; }
.version { color: #4a4a4a; margin-top: 0; }
.summary { font-size: 1.05em; margin-bottom: 0.2em; }
.facts { color: #4a4a4a; margin-top: 0; }
.note { background: #fff8e5; border-left: 4px solid #e0b000; padding: 6px 10px; }
ul.contents { padding-left: 1.2em; }
ul.classes { -webkit-columns: 2; -moz-columns: 2; columns: 2; }
p.top { font-size: 0.9em; text-align: right; margin: 0.2em 0; }
)";

// The example every cross-platform project can follow.
constexpr const char* kExample = R"(Const kURL = "https://www.example.com/"

#If TargetMacOS Then
  ' Real loading: only where the classes do their work.
  Var request As New NSURLRequestQVZ(kURL)
  Var response As NSURLResponseQVZ
  Var err As NSErrorQVZ ' a class from outside this plugin (below)
  Var data As MemoryBlock
  data = NSURLConnectionQVZ.sendSynchronousRequest(request, response, err)
  If data <> Nil Then
    ' use the data
  End If
#Else
  ' Windows and Linux: load with URLConnection, or tell the user.
#EndIf

' Outside #If blocks, check every result: here it is Nil.
Var cache As NSURLCacheQVZ = NSURLCacheQVZ.sharedURLCache
If cache <> Nil Then
  cache.removeAllCachedResponses
End If

' A constructor that always raises here: catch its exception.
Try
  Var connection As New NSURLConnectionQVZ(New NSURLRequestQVZ(kURL))
Catch e As NilObjectException
  ' e.Message is "NSURLRequestQVZ is nil" on Windows and Linux
End Try
)";

// Per rule: code the audit reports with it, the change that fixes it and why it matters. `item`
// says where the code goes: "" the body of a method, "event SUPER" an event handler of a subclass
// of SUPER, "class SUPER" a method of a subclass of SUPER. tests/help/rule_examples.sh audits each.
struct RuleExample {
  // Its numeric value must equal the entry's index in kRuleExamples; the build checks this.
  audit::RuleId rule;
  // Must not be null, since RuleExamples() makes a std::string of it; an empty string means the
  // body of a method. The prefix is one word and exactly one space.
  const char* item;
  // When this is null, only the heading and the explanation are written, and fixed is not looked
  // at.
  const char* reported;  // null: no member of this release is reported with the rule
  // Null while reported is set makes the page say that there is nothing to change.
  const char* fixed;     // null for a note: nothing to change
  // Shown for each rule, with or without code, as plain text that is escaped on output.
  const char* why;
};
// The code is kept as plain Xojo text with a line feed after each line, and is escaped only when
// written, so quotes and comparison signs stand here as a user would type them. A new rule needs
// its entry at the position its RuleId has; appending it elsewhere stops the build.
constexpr RuleExample kRuleExamples[] = {
    {audit::RuleId::Raises, "",
     "Var request As New NSURLRequestQVZ(\"https://www.example.com/\")\n"
     "Var connection As New NSURLConnectionQVZ(request)\n",
     "#If TargetMacOS Then\n"
     "  Var request As New NSURLRequestQVZ(\"https://www.example.com/\")\n"
     "  Var connection As New NSURLConnectionQVZ(request)\n"
     "#Else\n"
     "  ' Windows and Linux: load with URLConnection\n"
     "#EndIf\n",
     "On Windows and Linux the line raises an exception, and unless the code catches it the application quits "
     "there, on the first use, while the macOS build works."},
    {audit::RuleId::NilResult, "", "NSURLCacheQVZ.sharedURLCache.removeAllCachedResponses\n",
     "Var cache As NSURLCacheQVZ = NSURLCacheQVZ.sharedURLCache ' qvz-audit: accept QVZ201 -- checked below\n"
     "If cache <> Nil Then\n"
     "  cache.removeAllCachedResponses\n"
     "End If\n",
     "The first call gives Nil on Windows and Linux, so calling a member of its result raises "
     "NilObjectException there. After the change the audit still reports the call that does nothing (QVZ203), "
     "which is harmless."},
    {audit::RuleId::HostRefuses, "", nullptr, nullptr,
     "The member does not run at all: the host turns the call down. No member of this release is refused, so the "
     "rule is not reported with it."},
    {audit::RuleId::RaisesForNil, "", "Var download As New NSURLDownloadQVZ(resumeData, destination)\n",
     "#If TargetMacOS Then\n"
     "  Var download As New NSURLDownloadQVZ(resumeData, destination)\n"
     "#EndIf\n",
     "With a Nil argument the constructor raises NilObjectException on Windows and Linux; with one that is not Nil "
     "it creates an object that downloads nothing."},
    {audit::RuleId::OverloadRaises, "", "Var download As New NSURLDownloadQVZ\n",
     "#If TargetMacOS Then\n"
     "  Var download As New NSURLDownloadQVZ\n"
     "#EndIf\n",
     "The audit cannot tell which constructor runs, and one that may runs raises an exception on Windows and Linux."},
    {audit::RuleId::ReturnsNil, "",
     "Var request As NSURLRequestQVZ = NSURLRequestQVZ.requestWithURL(\"https://www.example.com/\")\n",
     "Var request As NSURLRequestQVZ = NSURLRequestQVZ.requestWithURL(\"https://www.example.com/\") ' qvz-audit: "
     "accept QVZ201 -- checked below\n"
     "If request = Nil Then Return\n",
     "The result is Nil on Windows and Linux: code that uses it without a check raises NilObjectException there. "
     "The audit does not see the check, so the comment says it was made."},
    {audit::RuleId::FixedAnswer, "",
     "Var response As NSURLResponseQVZ\n"
     "If response.statusCode = 200 Then\n"
     "  MessageBox(\"Loaded\")\n"
     "End If\n",
     "Var response As NSURLResponseQVZ\n"
     "#If TargetMacOS Then\n"
     "  If response.statusCode = 200 Then\n"
     "    MessageBox(\"Loaded\")\n"
     "  End If\n"
     "#EndIf\n",
     "The answer is the same whatever happened (here -1): a test of it always takes the same branch on Windows and "
     "Linux, without any error to show it."},
    {audit::RuleId::DoesNothing, "",
     "Var request As New NSMutableURLRequestQVZ(\"https://www.example.com/\")\n"
     "request.setHTTPMethod(\"POST\")\n",
     "Var request As New NSMutableURLRequestQVZ(\"https://www.example.com/\")\n"
     "#If TargetMacOS Then\n"
     "  request.setHTTPMethod(\"POST\")\n"
     "#EndIf\n",
     "Nothing is sent or stored on Windows and Linux: code that counts on it (a request started, a header set, a "
     "cache emptied) goes on as if it had happened."},
    {audit::RuleId::NeverFires, "event NSURLDownloadQVZ",
     "Sub didFinish()\n"
     "  Finished = True\n"
     "End Sub\n",
     "Sub didFinish() ' qvz-audit: accept QVZ204 -- Windows and Linux download with URLConnection\n"
     "  Finished = True\n"
     "End Sub\n",
     "The handler never runs on Windows and Linux, so whatever waits for it (a progress bar, a flag, the next step) "
     "waits for ever. Give those targets another way and accept the handler once nothing there waits for it."},
    {audit::RuleId::OverloadsFixed, "", nullptr, nullptr,
     "The audit cannot tell which overload runs, and each gives a fixed answer or does nothing. No overloaded member "
     "of this release has such overloads, so the rule is not reported with it."},
    {audit::RuleId::InertObject, "", "Var request As New NSMutableURLRequestQVZ(\"https://www.example.com/\")\n",
     nullptr, "The object is created and keeps what is assigned to it: listed so that every use is seen."},
    {audit::RuleId::Declaration, "", "Var response As NSURLResponseQVZ\n", nullptr,
     "A declaration runs nothing by itself: listed so that every use is seen."},
    {audit::RuleId::Subclass, "class NSURLConnectionQVZ",
     "Sub Fetch(url As String)\n"
     "  ' a method of a class whose Super is NSURLConnectionQVZ\n"
     "End Sub\n",
     nullptr, "The subclass inherits the class's members and events, which are inert on Windows and Linux."},
    {audit::RuleId::Constant, "", "Var policy As Integer = NSURLRequestQVZ.NSURLRequestReloadIgnoringCacheData\n",
     nullptr, "A constant is the same on every platform: listed so that every use is seen."},
    {audit::RuleId::StaleSuppression, "",
     "' qvz-audit: accept QVZ203 -- for a call removed since\n"
     "Var attempts As Integer = 1\n",
     "Var attempts As Integer = 1\n",
     "A comment that accepts nothing would accept a use added later on the next line that nobody reviewed."},
    {audit::RuleId::UnknownRule, "",
     "Var connection As NSURLConnectionQVZ\n"
     "connection.cancel ' qvz-audit: accept QVZ230 -- harmless here\n",
     "Var connection As NSURLConnectionQVZ\n"
     "connection.cancel ' qvz-audit: accept QVZ203 -- harmless here\n",
     "A mistyped id accepts nothing, so the use it was meant for is still reported."},
};
// Catches a rule added or removed without its example. It cannot see two entries swapped, which is
// what the order check below is for.
static_assert(std::size(kRuleExamples) == audit::kRules.size(), "one example per rule");
// Computed by the compiler and asserted in RuleExamples(). If the first two entries changed
// places, entry 0 would hold the rule with value 1 and the result would be false.
inline constexpr bool kRuleExamplesInOrder = [] {
  for (size_t i = 0; i < std::size(kRuleExamples); ++i)
    if (static_cast<size_t>(kRuleExamples[i].rule) != i) return false;
  return true;
}();

// One table of a class section: the member kind it collects and the heading above it.
struct Group {
  MemberKind kind;
  const char* heading;
};
// The order here is the order of the tables in each class section. Class() lists members only
// through this array, so a kind left out of it would not appear in any class's tables.
constexpr Group kGroups[] = {
    {MemberKind::Constructor, "Constructors"},
    {MemberKind::Property, "Properties"},
    {MemberKind::Method, "Methods"},
    {MemberKind::SharedProperty, "Shared properties"},
    {MemberKind::SharedMethod, "Shared methods"},
    {MemberKind::Event, "Events"},
    {MemberKind::Constant, "Constants"},
};

// Meant for one use: the writers append to out_, which is never cleared, so a second call of
// Write() would return the page twice over. The host is held by reference and must outlive the
// object.
class Page {
 public:
  // The initializers run in the order in which the members are declared, so the answers exist
  // before the body reads them.
  Page(Host& host) : host_(host), answers_(AnswerAll(host, false)) {
    // The set is complete before any section is written, because a declaration may name a class
    // whose own section comes later on the page.
    for (const auto& c : answers_) classes_.insert(c.cls->name);
  }

  std::string Write() {
    // Head() opens the html and body elements that the last output line of Write() closes, so it
    // has to run first; the other calls set the order of the sections and should match the
    // contents list.
    Head();
    Introduction();
    Raising();
    CrossPlatform();
    Tracing();
    Readiness();
    out_ << "<h2 id=\"classes\">Classes</h2>\n<p>Each class below lists its members as you declare and call them "
            "in Xojo, and what each one does on Windows and Linux.</p>\n";
    for (const auto& c : answers_) Class(c);
    out_ << "</body>\n</html>\n";
    return out_.str();
  }

 private:
  void Head() {
    out_ << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            "<title>QVZ URL Loading</title>\n<style>\n"
         << kStyle << "</style>\n</head>\n<body>\n";
    out_ << "<h1 id=\"top\">QVZ URL Loading</h1>\n"
         << "<p class=\"version\">Version " << QVZ_VERSION << "</p>\n"
         << "<p class=\"summary\">" << answers_.size()
         << " URL-loading classes named after Apple's Foundation classes, with the suffix QVZ, so that one Xojo "
            "project builds and runs on every target.</p>\n";
    // These links are written by hand. Each target must equal the id that the matching section
    // writer, or Write() for the classes, puts on its heading.
    out_ << "<h2 id=\"contents\">Contents</h2>\n<ul class=\"contents\">\n"
            "<li><a href=\"#introduction\">What the plugin does</a></li>\n"
            "<li><a href=\"#raising\">Constructors that raise</a></li>\n"
            "<li><a href=\"#cross-platform\">Code that works on every target</a></li>\n"
            "<li><a href=\"#tracing\">Tracing</a></li>\n"
            "<li><a href=\"#readiness\">The readiness report's rules</a></li>\n"
            "<li><a href=\"#classes\">Classes</a>:\n<ul class=\"classes\">\n";
    // Runs over the same vector as the class sections, so the list and the sections have the same
    // order.
    for (const auto& c : answers_) out_ << "<li>" << ClassLink(c.cls->name) << "</li>\n";
    out_ << "</ul>\n</li>\n</ul>\n";
  }

  void Introduction() {
    // This prose is already HTML and is not escaped. The raw string is interrupted only to insert
    // the list of targets. The fixed values it names, such as -1 for statusCode, are written here
    // and not taken from answers_, so a change in what members answer needs a matching edit.
    out_ << R"(<h2 id="introduction">What the plugin does</h2>
<p>The classes of this plugin carry the names and members of Apple's URL-loading classes
(<code>NSURLRequest</code>, <code>NSURLConnection</code>, <code>NSURLCache</code> and the others), each with the
suffix QVZ. This package holds the builds for )"
         << audit::TargetList("and") << R"(.
There the classes are <em>inert</em>: a project that uses them compiles, loads and runs, and every member gives a
fixed answer, so you can keep one code base for all targets and do the real loading where it is available.</p>
<p>On Windows and Linux:</p>
<ul>
<li>Members that give a value give a fixed one: <code>Nil</code> for objects, an empty string for text,
<code>0</code> or <code>0.0</code> for numbers, <code>False</code> for booleans, and <code>-1</code> for a
response's <code>statusCode</code> and <code>expectedContentLength</code>.</li>
<li><code>Handle</code> keeps whatever you assign to it; it starts at <code>0</code>.</li>
<li>Setters and actions (<code>start</code>, <code>cancel</code>, <code>setURL</code> and the like) do nothing.</li>
<li>Events never fire: nothing is ever loaded, so no event handler of these classes runs.</li>
<li>Some constructors raise an exception, listed below; all other constructors succeed and give an object
whose members behave as above.</li>
</ul>
<p>The tables of each class say what every member does, in the words of the lists above; they were made by
calling each member of the plugin they ship with.</p>
)";
  }

  void Raising() {
    out_ << "<h2 id=\"raising\">Constructors that raise</h2>\n"
            "<p>These constructors raise an exception when you create an object with <code>New</code>; the "
            "message is the text of the exception's <code>Message</code> property.</p>\n"
            "<table>\n<colgroup><col class=\"rdecl\"><col class=\"when\"><col></colgroup>\n"
            "<tr><th>Constructor</th><th>When</th><th>Raises</th></tr>\n";
    // Names of the classes whose constructors refuse a second call; they are held back from the
    // table and named together in the paragraph after it.
    std::vector<std::string> guarded;
    // Each such case overwrites this, so the last one found speaks for all the classes in the
    // paragraph: the sentence relies on their raising the same exception.
    std::string guardText;
    for (const auto& c : answers_) {
      for (const MemberAnswer* m : c.OfKind(MemberKind::Constructor)) {
        // A constructor gets one row for each of its cases, so one that raises under two
        // conditions appears twice, and one that raises nothing not at all.
        for (const RaiseCase& r : m->raiseCases) {
          if (r.when == RaiseCase::When::HandleSet) {
            // Comparing with the last name is enough to list a class once, since the constructors
            // of one class are visited one after another.
            if (guarded.empty() || guarded.back() != c.cls->name) guarded.push_back(c.cls->name);
            guardText = Exception(r.exception);
            continue;
          }
          // Stands for a case that is tied neither to Handle nor to Nil arguments.
          std::string when = "Always";
          if (r.when == RaiseCase::When::NilArguments) {
            when = "When ";
            // Arguments named resumeData and destination give "When resumeData or destination is
            // Nil", each name set as code.
            for (size_t i = 0; i < r.arguments.size(); ++i)
              when += (i ? " or " : "") + std::string("<code>") + HtmlEscape(r.arguments[i]) + "</code>";
            // Without argument names the loop above adds nothing, and the text becomes "When an
            // argument is Nil".
            when += r.arguments.empty() ? "an argument is <code>Nil</code>" : " is <code>Nil</code>";
          }
          out_ << "<tr><td>" << ClassLink(c.cls->name) << "<br>" << DeclarationHtml(m->declaration, classes_)
               << "</td><td>" << when << "</td><td>" << Exception(r.exception) << "</td></tr>\n";
        }
      }
    }
    out_ << "</table>\n";
    // With no such class the whole paragraph is left out, so guardText is never used empty.
    if (!guarded.empty()) {
      out_ << "<p>A constructor can also be called again on an existing object. The constructors of ";
      for (size_t i = 0; i < guarded.size(); ++i) {
        // Three names come out as "A, B and C", two as "A and B". The test for i == 0 must come
        // first: with a single name, i + 1 also equals the size, and the list would begin with "
        // and ".
        out_ << (i == 0 ? "" : i + 1 == guarded.size() ? " and " : ", ") << ClassLink(guarded[i]);
      }
      out_ << " then raise " << guardText << " once the object's <code>Handle</code> is not <code>0</code>.</p>\n";
    }
  }

  // The message is optional and is read only when present; an exception without one shows just its
  // class name.
  static std::string Exception(const RaisedException& e) {
    return "<code>" + HtmlEscape(e.className) + "</code>" +
           (e.message ? " with the message &ldquo;" + HtmlEscape(*e.message) + "&rdquo;" : "");
  }

  void CrossPlatform() {
    // The surrounding text is ready HTML, while kExample is plain Xojo code with quotes and
    // comparison signs, so only the example goes through HtmlEscape.
    out_ << R"(<h2 id="cross-platform">Code that works on every target</h2>
<ul>
<li>Put code that needs real loading inside <code>#If TargetMacOS</code> &hellip; <code>#EndIf</code>, with an
<code>#Else</code> branch for Windows and Linux.</li>
<li>Elsewhere, check every object you get back for <code>Nil</code> and every string for emptiness before you use
it.</li>
<li>Wrap the constructors that raise in <code>Try</code> &hellip; <code>Catch</code>, or create them only inside
<code>#If TargetMacOS</code>.</li>
<li>Do not wait for events on Windows and Linux: they never come.</li>
</ul>
<pre>)" << HtmlEscape(kExample)
         << "</pre>\n";
    // The class names in this note are fixed text, since neither class is registered by the plugin
    // and so neither can come from answers_.
    out_ << R"(<p class="note" id="outside-classes">Two class names on this page are not classes of this plugin:
<code>NSErrorQVZ</code>, the type of the <code>error</code> argument of
<code>NSURLConnectionQVZ.sendSynchronousRequest</code>, of the <code>didFailWithError</code> events' parameter and of
<code>NSURLAuthenticationChallengeQVZ.error</code>, and <code>NSURLSessionQVZ</code>, which the IDE suggests in place
of the deprecated <code>NSURLConnectionQVZ</code>. The plugin only names them; they come from outside it, and this
package holds neither. Code that declares a variable, parameter or event handler of <code>NSErrorQVZ</code> compiles
only where another plugin or the project provides that class, and on Windows and Linux these members never give an
error object: the <code>error</code> argument comes back <code>Nil</code>, and so does
<code>NSURLAuthenticationChallengeQVZ.error</code>. Moving to <code>NSURLSessionQVZ</code> needs a plugin that has it.</p>
)";
  }

  // Turns a rule's suggestion into a sentence: "check the result" becomes "Check the result." The
  // period is added in any case, so the input must not end in one, and an empty input would give a
  // lone period; the caller tests for that first.
  static std::string Sentence(std::string_view s) {
    std::string out(s);
    // toupper needs a value in the range of unsigned char, hence the inner cast.
    if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out + ".";
  }

  // The rules of plugin-host audit, each row at the anchor of its id, where a SARIF rule's
  // helpPage property leads.
  void Readiness() {
    out_ << "<h2 id=\"readiness\">The readiness report's rules</h2>\n"
            "<p><code>plugin-host audit PLUGIN MyApp.xojo_project</code> lists each use of these classes in a project "
            "that is compiled for Windows or Linux, with what it does there, decided for each of the targets "
            "this package holds: "
         << audit::TargetList("and")
         << ". Each finding names one of these rules; "
            "an id never changes its meaning. A use you have reviewed can be accepted with a comment on its line, or "
            "on a comment line just before it: <code>' qvz-audit: accept QVZ203 -- reason</code>. "
            "<code>--baseline REPORT</code> takes an earlier JSON or SARIF report and lists only uses that are new "
            "since.</p>\n<table>\n<colgroup><col class=\"rule\"><col class=\"level\"><col><col></colgroup>\n"
            "<tr><th>Rule</th><th>Level</th><th>What it finds</th><th>What to do</th></tr>\n";
    // Each row's id is the bare rule id, and its Example link points to "example-" plus that id;
    // RuleExamples() writes the other end and links back.
    for (const audit::Rule& r : audit::kRules) {
      const char* level = audit::LevelName(r.level);
      // A rule without a suggestion says so in words, so the last column is never blank.
      out_ << "<tr id=\"" << r.id << "\"><td><code>" << r.id << "</code><br>" << HtmlEscape(std::string(r.name))
           << "</td><td>" << level << "</td><td>" << HtmlEscape(std::string(r.text)) << "</td><td>"
           << (r.suggestion.empty() ? std::string("Nothing: it is listed for completeness.")
                                    : HtmlEscape(Sentence(r.suggestion)))
           << " <a href=\"#example-" << r.id << "\">Example</a></td></tr>\n";
    }
    out_ << "</table>\n";
    // Must be part of this page, as each table row above links to its example.
    RuleExamples();
  }

  // Each rule's example: the code reported, the code fixed, and why it matters.
  void RuleExamples() {
    out_ << "<h3 id=\"rule-examples\">The rules by example</h3>\n"
            "<p>For each rule, code the audit reports with it, the change that fixes it, and what it means for the "
            "users of a Windows or Linux build. Event handlers and methods of subclasses are shown as you type them "
            "in the IDE's code editor.</p>\n";
    for (size_t i = 0; i < std::size(kRuleExamples); ++i) {
      const RuleExample& e = kRuleExamples[i];
      // The name and id come from the audit's own rule table, so the heading agrees with the row
      // in the rules table.
      const audit::Rule& r = audit::RuleOf(e.rule);
      static_assert(kRuleExamplesInOrder, "kRuleExamples is in RuleId order");
      out_ << "<h4 id=\"example-" << r.id << "\"><a href=\"#" << r.id << "\"><code>" << r.id << "</code></a> "
           << HtmlEscape(std::string(r.name)) << "</h4>\n<p>" << HtmlEscape(e.why) << "</p>\n";
      // A std::string copy, so that the prefix tests and substr below can work on it.
      const std::string item = e.item;
      // rfind with position 0 matches only at the very start. Both prefixes are six characters
      // long, which is why substr(6) serves for either: "event NSURLDownloadQVZ" leaves
      // "NSURLDownloadQVZ". An empty item adds no words.
      const std::string where = item.rfind("event ", 0) == 0
                                    ? " (an event handler of a subclass of " + item.substr(6) + ")"
                                : item.rfind("class ", 0) == 0 ? " (a method of a subclass of " + item.substr(6) + ")"
                                                               : "";
      // The heading and the explanation are already written at this point, so the links from the
      // rules table work for these rules too.
      if (e.reported == nullptr) continue;
      // The data attributes carry the rule id, the role (reported or fixed) and the raw item, so
      // the markup tells which rule a piece of code belongs to and where it goes. The item is
      // escaped because it stands inside a quoted attribute.
      out_ << "<p>Reported" << HtmlEscape(where) << ":</p>\n<pre data-rule=\"" << r.id
           << "\" data-role=\"reported\" data-item=\"" << HtmlEscape(item) << "\">" << HtmlEscape(e.reported)
           << "</pre>\n";
      if (e.fixed == nullptr) {
        out_ << "<p>Nothing to change: a note is not counted in the exit status.</p>\n";
        continue;
      }
      out_ << "<p>Fixed:</p>\n<pre data-rule=\"" << r.id << "\" data-role=\"fixed\" data-item=\"" << HtmlEscape(item)
           << "\">" << HtmlEscape(e.fixed) << "</pre>\n";
    }
  }

  void Tracing() {
    out_ << "<h2 id=\"tracing\">Tracing</h2>\n"
            "<p>The plugin can write a line for what it does, for example each connection it is asked to create, "
            "to the debugger output (Windows: the debugger or a viewer such as DebugView; Linux: standard error). "
            "Each line starts with <code>QVZ Debug: </code>. Tracing is off at first.</p>\n<ul>\n"
            "<li>Set the environment variable <code>QVZDEBUG</code> to <code>1</code>, <code>true</code> or "
            "<code>yes</code> (any letter case) before the application starts, to trace from the start.</li>\n";
    // Set together with switchMember, so testing one of them is enough. Both point into answers_,
    // which does not change after construction.
    const ClassAnswers* owner = nullptr;
    const MemberAnswer* switchMember = nullptr;
    for (const auto& c : answers_) {
      for (const auto& m : c.members) {
        // The trace switch is recognized by its form, not by name: the first hidden shared
        // property of the first class that has one. Another hidden shared property placed earlier
        // would be described here instead.
        if (m.hidden && m.kind == MemberKind::SharedProperty && !switchMember) owner = &c, switchMember = &m;
      }
    }
    // The list is still open here, and each branch closes it once: this one after adding an item,
    // the other at once.
    if (switchMember != nullptr) {
      const std::string name = owner->cls->name + "." + switchMember->name;
      out_ << "<li>Or switch it in code with the hidden shared property "
           << DeclarationHtml(switchMember->declaration, classes_) << " of " << ClassLink(owner->cls->name)
           << ": <code>" << HtmlEscape(name)
           << " = True</code> turns tracing on, <code>False</code> off (also when <code>QVZDEBUG</code> turned it "
              "on). It does not appear in the IDE's autocompletion.</li>\n</ul>\n";
      // Comes after the list is closed, because the example writes a paragraph and a code block of
      // its own.
      Example(*owner->cls, *switchMember);
    } else {
      out_ << "</ul>\n";
    }
  }

  // The lines one always-raising constructor writes with tracing on.
  void Example(const ClassInfo& switchClass, const MemberAnswer& switchMember) {
    // Looks for the first raising constructor that really writes trace lines and shows them as the
    // plugin produced them, so the example follows the plugin's present wording. If none writes
    // any, the page has no example.
    for (const auto& c : answers_) {
      for (const MemberAnswer* m : c.OfKind(MemberKind::Constructor)) {
        if (!m->raises) continue;
        // The answer holds the method's position in the class's list, which gives access to the
        // declared parameters.
        const MethodInfo& method = c.cls->methods[m->index];
        // Saved so that the page leaves tracing as it found it, also when it was already on.
        const Value before = host_.SharedGet(switchClass.name, switchMember.name);
        host_.SharedSet(switchClass.name, switchMember.name, Value::Boolean(true));
        host_.TakeEvents();
        std::vector<Value> args;
        // One Nil for each declared parameter, so the number of arguments matches the
        // constructor's signature.
        for (size_t i = 0; i < method.declaration.parameters.size(); ++i) args.push_back(Value::Nil());
        std::string call = "New " + c.cls->name + "(";
        // Shows parameter names where the real call passes Nil: with parameters a and b the text
        // is "New NSURLConnectionQVZ(a, b)".
        for (size_t i = 0; i < method.declaration.parameters.size(); ++i)
          call += (i ? ", " : "") + method.declaration.parameters[i].name;
        call += ")";
        Value v = host_.NewUsing(*c.cls, method, args);
        // The value is handed back even though the constructor is expected to raise; only the
        // trace lines matter here.
        host_.Release(v);
        // Taken before the switch is set back, so that step cannot add to the lines shown.
        const std::vector<std::string> lines = host_.TakeTraceLines();
        host_.SharedSet(switchClass.name, switchMember.name, before);
        host_.TakeEvents();
        // By now the switch is restored, so going on to the next constructor starts from the same
        // state as the first try.
        if (lines.empty()) continue;
        out_ << "<p>With tracing on, <code>" << HtmlEscape(call) << "</code> writes these lines:</p>\n<pre>";
        for (const auto& line : lines) out_ << HtmlEscape(line) << "\n";
        out_ << "</pre>\n";
        // One example is enough; without this return, each raising constructor would run and be
        // printed.
        return;
      }
    }
  }

  void Class(const ClassAnswers& c) {
    const ClassInfo& cls = *c.cls;
    // The id must be the escaped class name, exactly as ClassLink() writes it after the number
    // sign. A superclass becomes a link only when it is registered and so has a section; any other
    // is shown as code.
    out_ << "<h2 id=\"" << HtmlEscape(cls.name) << "\">" << HtmlEscape(cls.name) << "</h2>\n"
         << "<p class=\"summary\">" << HtmlEscape(SummaryOf(cls.name)) << "</p>\n<p class=\"facts\">Superclass: "
         << (cls.superclassName.empty()           ? std::string("none")
             : classes_.count(cls.superclassName) ? ClassLink(cls.superclassName)
                                                  : "<code>" + HtmlEscape(cls.superclassName) + "</code>");
    if (!cls.superclassName.empty()) out_ << "; it has all members of its superclass as well";
    for (const auto& a : cls.attributes) {
      // The attribute's name is matched without regard to letter case.
      if (EqualsNoCase(a.name, "Deprecated")) {
        std::string instead = a.value;
        // The attribute's value may still carry its source quotes. They are removed only as a
        // pair: a quoted NSURLSessionQVZ is 17 characters and keeps the 15 inside. The length test
        // matters for a value that is a single quote character, which is both front and back and
        // stays as it is.
        if (instead.size() >= 2 && instead.front() == '"' && instead.back() == '"')
          instead = instead.substr(1, instead.size() - 2);
        // Starts with a period because the sentence about the superclass is still open; the period
        // written after the loop ends whichever sentence came last.
        out_ << ". Deprecated"
             << (instead.empty() ? "" : ": the IDE suggests <code>" + HtmlEscape(instead) + "</code> instead");
      }
    }
    out_ << ".</p>\n";
    for (const Group& g : kGroups) {
      std::vector<const MemberAnswer*> rows;
      for (const MemberAnswer* m : c.OfKind(g.kind)) {
        // Hidden members get no row here. The trace switch is one of them and is described in the
        // tracing section instead.
        if (!m->hidden) rows.push_back(m);
      }
      // Skips the heading too, so a class without, say, events shows no empty table.
      if (rows.empty()) continue;
      out_ << "<h3>" << g.heading << "</h3>\n<table>\n";
      // A constant has no behavior to describe, so its table shows the name and the value in place
      // of a declaration and an answer.
      if (g.kind == MemberKind::Constant) {
        out_ << "<colgroup><col class=\"name\"><col></colgroup>\n<tr><th>Constant</th><th>Value</th></tr>\n";
        for (const MemberAnswer* m : rows)
          out_ << "<tr><td><code>" << HtmlEscape(m->name) << "</code></td><td><code>" << HtmlEscape(m->plain)
               << "</code></td></tr>\n";
      } else {
        // The answer column is built by AnswerHtml(), which puts a constructor's cases on separate
        // lines and a member's on one.
        out_ << "<colgroup><col class=\"decl\"><col></colgroup>\n"
                "<tr><th>Declaration</th><th>On Windows and Linux</th></tr>\n";
        for (const MemberAnswer* m : rows)
          out_ << "<tr><td>" << DeclarationHtml(m->declaration, classes_) << "</td><td>" << AnswerHtml(*m)
               << "</td></tr>\n";
      }
      out_ << "</table>\n";
    }
    out_ << "<p class=\"top\"><a href=\"#contents\">Contents</a></p>\n";
  }

  // Not owned. Used after construction only by Example(), which runs plugin code through it.
  Host& host_;
  // Filled once in the constructor and not changed afterwards; its order sets the order of the
  // contents list, the constructor table and the class sections.
  std::vector<ClassAnswers> answers_;
  // Decides whether a type name or superclass becomes a link.
  std::set<std::string> classes_;
  std::ostringstream out_;
};

}  // namespace

// The temporary page lives until Write() has returned its own copy of the text. Because writing
// the page runs a constructor, the host must be able to create objects when this is called.
std::string HelpPage(Host& host) { return Page(host).Write(); }

}  // namespace qvzhost
