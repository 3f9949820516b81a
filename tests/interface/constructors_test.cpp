// Constructors: which succeed, which refuse and with what, what they trace, and the guards
// against a second initialisation.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plugin_fixture.h"

namespace {

using qvzhost::Host;
using qvzhost::Value;
using qvztest::LoadPlugin;
using qvztest::OwnedObjects;

// MethodByText uses these texts to pick one overload of a class, so they follow the spelling of
// the declarations, "Memoryblock" here and "MemoryBlock" there. Bringing them into line with each
// other could break the lookup.
constexpr char kUrl[] = "Constructor(url as string)";
constexpr char kUrlPolicyTimeout[] = "Constructor(url as string, cachePolicy as integer, timeoutInterval as double)";
constexpr char kResponse[] =
    "Constructor(URL as string, MimeType as string, expectedContentLength as integer, textEncodingName as string)";
constexpr char kCache[] = "Constructor(memoryCapacity as UInt64, diskCapacity as UInt64, diskPath as folderitem)";
// The cases pass two arguments for this one; userInfo and storagePolicy are left to their declared
// defaults.
constexpr char kCachedResponse[] =
    "Constructor(response as NSURLResponseQVZ, data as MemoryBlock, userInfo as Dictionary = nil, storagePolicy as "
    "Integer = 0)";
// Used for both connections and downloads, which raise the same exception on it but differ in what
// they trace.
constexpr char kRequest[] = "Constructor(request as NSURLRequestQVZ)";
constexpr char kRequestStart[] = "Constructor(request as NSURLRequestQVZ, startImmediately as boolean)";
constexpr char kResumeFolder[] = "Constructor(resumeData as Memoryblock, path as folderitem)";
constexpr char kResumePath[] = "Constructor(resumeData as Memoryblock, path as string)";
constexpr char kParameterless[] = "Constructor";

// Separates trace lines from exceptions in the event texts. WithoutTraceLines depends on it, so an
// expected trace line has to begin with exactly this.
constexpr char kTracePrefix[] = "QVZ Debug: ";
// Exceptions appear among the event texts as type, message and error number, and are compared as
// whole strings.
const std::string kNilRequest = "NilObjectException: NSURLRequestQVZ is nil (error number 0)";
const std::string kNilResumeData = "NilObjectException: resumeData is nil (error number 0)";
const std::string kTooOften =
    "UnsupportedOperationException: Constructor called too often. Object is already initialized. (error number 0)";
const std::string kConnectionBorn = "QVZ Debug: NSURLConnectionConstructor";
const std::string kConnectionGone = "QVZ Debug: NSURLConnectionDestructor";
const std::string kRNil = "QVZ Debug: r is nil";

// The case tables hold kinds instead of values because objects can be made only once a host
// exists, and the tables are written before any host is loaded.
enum class Arg { Nil, Request, Response, Object, Text, Number, Real, True, False };

// Builds the arguments in the order of `kinds`. The objects among them belong to `owned`, which
// must therefore live until the constructor call is over.
std::vector<Value> MakeArgs(Host& host, OwnedObjects& owned, const std::vector<Arg>& kinds) {
  std::vector<Value> args;
  for (Arg a : kinds) {
    switch (a) {
      case Arg::Nil:
        args.push_back(Value::Nil());
        break;
      case Arg::Request:
        // Made through its own constructor, which runs plugin code; the first test checks that
        // this left no events before it calls the constructor under test.
        args.push_back(owned.Keep(host.New("NSURLRequestQVZ", {Value::String("https://example.com/")})));
        break;
      case Arg::Response:
        args.push_back(owned.Keep(host.NewBare("NSURLResponseQVZ")));
        break;
      case Arg::Object:
        args.push_back(owned.StandIn());
        break;
      case Arg::Text:
        args.push_back(Value::String("https://example.com/file"));
        break;
      case Arg::Number:
        // One number serves as cache policy, capacity and content length alike.
        args.push_back(Value::Integer(4096));
        break;
      case Arg::Real:
        args.push_back(Value::Double(30.0));
        break;
      case Arg::True:
        args.push_back(Value::Boolean(true));
        break;
      case Arg::False:
        args.push_back(Value::Boolean(false));
        break;
    }
  }
  return args;
}

// How tracing was switched on, if at all.
enum class Tracing { Off, QvzDebug, Debugging };

std::unique_ptr<Host> LoadTracing(Tracing tracing) {
  // The text "1" has to be handed over at load, while the Debugging property can be set only on a
  // loaded host. With Off and Debugging nothing is passed for it.
  auto host = LoadPlugin({}, tracing == Tracing::QvzDebug ? std::optional<std::string>("1") : std::nullopt);
  if (tracing == Tracing::Debugging) host->SharedSet("NSURLCredentialQVZ", "Debugging", Value::Boolean(true));
  return host;
}

// Works on its own copy and keeps the order of what remains. For a connection refusing a nil
// request, five events shrink to the one NilObjectException.
std::vector<std::string> WithoutTraceLines(std::vector<std::string> events) {
  std::erase_if(events, [](const std::string& e) { return e.starts_with(kTracePrefix); });
  return events;
}

const char* TracingName(Tracing t) {
  return t == Tracing::Off ? "trace off" : t == Tracing::QvzDebug ? "QVZDEBUG=1" : "Debugging = true";
}

// One construction from creation to release. With `handle` 0 the host creates the instance
// through the constructor; otherwise user code sets Handle on a bare instance first and then
// calls the constructor on it.
TEST(Constructors, SucceedOrRefuseAsDeclared) {
  const struct {
    const char* cls;
    const char* constructor;
    std::vector<Arg> args;
    // A value other than 0 is set on a bare instance before the constructor runs; 0 selects
    // creation through the constructor.
    int64_t handle;
    std::vector<std::string> events;  // with tracing on; trace lines and exceptions in order
  } cases[] = {
      // Guards on a new instance.
      {"NSURLRequestQVZ", kUrl, {Arg::Text}, 0, {}},
      {"NSURLRequestQVZ", kUrlPolicyTimeout, {Arg::Text, Arg::Number, Arg::Real}, 0, {}},
      {"NSURLResponseQVZ", kResponse, {Arg::Text, Arg::Text, Arg::Number, Arg::Text}, 0, {}},
      {"NSURLCacheQVZ", kCache, {Arg::Number, Arg::Number, Arg::Object}, 0, {}},
      {"NSURLCacheQVZ", kCache, {Arg::Number, Arg::Number, Arg::Nil}, 0, {}},
      {"NSCachedURLResponseQVZ", kCachedResponse, {Arg::Response, Arg::Object}, 0, {}},
      {"NSCachedURLResponseQVZ", kCachedResponse, {Arg::Nil, Arg::Nil}, 0, {}},
      // Never refusing.
      {"NSMutableURLRequestQVZ", kUrl, {Arg::Text}, 0, {}},
      {"NSMutableURLRequestQVZ", kUrlPolicyTimeout, {Arg::Text, Arg::Number, Arg::Real}, 0, {}},
      {"NSMutableURLRequestQVZ", kUrl, {Arg::Text}, 9, {}},
      {"NSURLAuthenticationChallengeQVZ", kParameterless, {}, 0, {}},
      {"NSURLCredentialStorageQVZ", kParameterless, {}, 0, {}},
      {"NSURLProtectionSpaceQVZ", kParameterless, {}, 0, {}},
      {"NSURLCredentialQVZ",
       kParameterless,
       {},
       0,
       {"QVZ Debug: NSURLCredentialConstructor", "QVZ Debug: NSURLCredentialDestructor"}},
      // Connections always refuse.
      {"NSURLConnectionQVZ",
       kRequest,
       {Arg::Nil},
       0,
       {kConnectionBorn, "QVZ Debug: initWithRequest2", kRNil, kNilRequest, kConnectionGone}},
      {"NSURLConnectionQVZ",
       kRequest,
       {Arg::Request},
       0,
       {kConnectionBorn, "QVZ Debug: initWithRequest2", kRNil, kNilRequest, kConnectionGone}},
      {"NSURLConnectionQVZ",
       kRequestStart,
       {Arg::Nil, Arg::True},
       0,
       {kConnectionBorn, "QVZ Debug: initWithRequest3", kRNil, kNilRequest, kConnectionGone}},
      {"NSURLConnectionQVZ",
       kRequestStart,
       {Arg::Request, Arg::False},
       0,
       {kConnectionBorn, "QVZ Debug: initWithRequest3", kRNil, kNilRequest, kConnectionGone}},
      {"NSURLConnectionQVZ",
       kRequest,
       {Arg::Request},
       1,
       {kConnectionBorn, "QVZ Debug: initWithRequest2", kTooOften, kConnectionGone}},
      {"NSURLConnectionQVZ",
       kRequestStart,
       {Arg::Nil, Arg::True},
       -1,
       {kConnectionBorn, "QVZ Debug: initWithRequest3", kTooOften, kConnectionGone}},
      // Downloads never trace.
      {"NSURLDownloadQVZ", kResumeFolder, {Arg::Object, Arg::Object}, 0, {}},
      {"NSURLDownloadQVZ", kResumeFolder, {Arg::Object, Arg::Nil}, 0, {}},
      {"NSURLDownloadQVZ", kResumePath, {Arg::Object, Arg::Text}, 0, {}},
      {"NSURLDownloadQVZ", kResumeFolder, {Arg::Nil, Arg::Object}, 0, {kNilResumeData}},
      {"NSURLDownloadQVZ", kResumePath, {Arg::Nil, Arg::Text}, 0, {kNilResumeData}},
      {"NSURLDownloadQVZ", kRequest, {Arg::Nil}, 0, {kNilRequest}},
      {"NSURLDownloadQVZ", kRequest, {Arg::Request}, 0, {kNilRequest}},
      {"NSURLDownloadQVZ", kResumeFolder, {Arg::Object, Arg::Object}, 5, {kTooOften}},
      {"NSURLDownloadQVZ", kResumePath, {Arg::Nil, Arg::Text}, 5, {kTooOften}},
      {"NSURLDownloadQVZ", kRequest, {Arg::Request}, 0x1122334455667788, {kTooOften}},
  };
  // The same table runs under each way of tracing, which shows that tracing adds its lines and
  // changes neither the exceptions nor the outcome.
  for (Tracing tracing : {Tracing::Off, Tracing::QvzDebug, Tracing::Debugging}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.cls) + " " + c.constructor + ", Handle " + std::to_string(c.handle) + ", " +
                   TracingName(tracing));
      // A fresh host for each case, because the tracing switch and any pending events belong to
      // the host.
      auto host = LoadTracing(tracing);
      {
        // The inner block ends the life of the arguments before the events and the ledger are
        // examined, so their release is covered by both checks.
        OwnedObjects owned(*host);
        const std::vector<Value> args = MakeArgs(*host, owned, c.args);
        // Taking the texts here also clears them, so what is collected later stems from the
        // construction and the releases alone.
        ASSERT_EQ(qvztest::TakeEventTexts(*host), std::vector<std::string>{}) << "while making the arguments";
        const qvzhost::ClassInfo& cls = host->Class(c.cls);
        const qvzhost::MethodInfo& constructor = qvztest::MethodByText(cls, c.constructor);
        // Whether a case refuses is not stored separately but follows from its events.
        // NSURLCredentialQVZ has two trace lines and no exception, so it must succeed; a
        // connection has an exception left after filtering, so it must refuse.
        const bool refuses = !WithoutTraceLines(c.events).empty();
        if (c.handle == 0) {
          // A refused construction has to yield nil, not a half-built instance.
          const Value made = host->NewUsing(cls, constructor, args);
          EXPECT_EQ(made.IsNil(), refuses);
          if (!made.IsNil()) {
            // A successful constructor leaves Handle at 0, so the guard does not trip on an
            // instance merely because it was constructed before.
            EXPECT_EQ(host->Get(made, "Handle").integer, 0);
          }
          // Released before the events are taken, since the destructor's trace line is among those
          // expected.
          host->Release(made);
        } else {
          // The instance exists before the constructor is called, so it is still there after a
          // refusal: its Handle can be read and it has to be released here.
          const Value made = host->NewBare(c.cls);
          host->Set(made, "Handle", Value::Integer(c.handle));
          EXPECT_TRUE(host->CallMethod(constructor, made, args).IsNil());
          // Holds for refusals and for the unguarded NSMutableURLRequestQVZ, which accepts the
          // call with Handle 9 and must leave the 9 in place.
          EXPECT_EQ(host->Get(made, "Handle").integer, c.handle) << "a constructor changed Handle";
          host->Release(made);
        }
      }
      const std::vector<std::string> events = qvztest::TakeEventTexts(*host);
      // The texts are compared in order, so a trace line that comes after the exception instead of
      // before it fails as well.
      EXPECT_EQ(events, tracing == Tracing::Off ? WithoutTraceLines(c.events) : c.events);
      qvztest::ExpectLedgerBalanced(*host);
    }
  }
}

// An instance built through its constructor, then constructed again: the guarded constructors
// refuse while Handle is non-zero and accept again once it is 0; the others always accept.
TEST(Constructors, GuardsRefuseASecondInitialisationWhileHandleIsSet) {
  const struct {
    const char* cls;
    const char* constructor;
    std::vector<Arg> args;
    // True when the constructor must refuse while Handle is not 0. NSMutableURLRequestQVZ is false
    // although it is built with the same two declarations as NSURLRequestQVZ.
    bool guarded;
  } cases[] = {
      {"NSURLRequestQVZ", kUrl, {Arg::Text}, true},
      {"NSURLRequestQVZ", kUrlPolicyTimeout, {Arg::Text, Arg::Number, Arg::Real}, true},
      {"NSURLResponseQVZ", kResponse, {Arg::Text, Arg::Text, Arg::Number, Arg::Text}, true},
      {"NSURLCacheQVZ", kCache, {Arg::Number, Arg::Number, Arg::Object}, true},
      {"NSCachedURLResponseQVZ", kCachedResponse, {Arg::Response, Arg::Object}, true},
      {"NSMutableURLRequestQVZ", kUrl, {Arg::Text}, false},
      {"NSMutableURLRequestQVZ", kUrlPolicyTimeout, {Arg::Text, Arg::Number, Arg::Real}, false},
      {"NSURLAuthenticationChallengeQVZ", kParameterless, {}, false},
      {"NSURLCredentialStorageQVZ", kParameterless, {}, false},
      {"NSURLProtectionSpaceQVZ", kParameterless, {}, false},
      {"NSURLCredentialQVZ", kParameterless, {}, false},
  };
  // One host serves the whole table with tracing off, so the events are exceptions alone. Each
  // case has to take its events and balance the ledger, or the next one would inherit them.
  auto host = LoadPlugin();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + " " + c.constructor);
    {
      OwnedObjects owned(*host);
      const std::vector<Value> args = MakeArgs(*host, owned, c.args);
      const qvzhost::ClassInfo& cls = host->Class(c.cls);
      const qvzhost::MethodInfo& constructor = qvztest::MethodByText(cls, c.constructor);
      // The one instance goes through all the Handle values below, so it is kept and not released
      // after each call.
      const Value made = owned.Keep(host->NewUsing(cls, constructor, args));
      ASSERT_FALSE(made.IsNil());
      ASSERT_EQ(qvztest::TakeEventTexts(*host), std::vector<std::string>{});

      // A small positive value, all bits set, and the top bit alone. A guard that asked for a
      // Handle above 0 would let the last two through.
      for (int64_t handle : {int64_t{0x2A}, int64_t{-1}, INT64_MIN}) {
        host->Set(made, "Handle", Value::Integer(handle));
        // The result is not looked at; the events taken next tell whether the call was refused.
        host->CallMethod(constructor, made, args);
        EXPECT_EQ(qvztest::TakeEventTexts(*host),
                  c.guarded ? std::vector<std::string>{kTooOften} : std::vector<std::string>{})
            << "Handle " << handle;
        EXPECT_EQ(host->Get(made, "Handle").integer, handle);
      }
      // After three refusals the same instance accepts again, so the guard goes by the present
      // Handle and not by a memory of earlier construction.
      host->Set(made, "Handle", Value::Integer(0));
      host->CallMethod(constructor, made, args);
      EXPECT_EQ(qvztest::TakeEventTexts(*host), std::vector<std::string>{}) << "Handle back at 0";
      EXPECT_EQ(host->Get(made, "Handle").integer, 0);
    }
    qvztest::ExpectLedgerBalanced(*host);
  }
}

// A guard reads the whole Handle: on a bare instance, any one byte of it set, or its top bit
// alone, makes every guarded constructor refuse; 0 lets it run (a connection then refuses the
// request, a download's resume data of a stand-in is taken).
TEST(Constructors, EveryGuardSeesEachByteOfHandle) {
  const struct {
    const char* cls;
    const char* constructor;
    std::vector<Arg> args;
    // The guard is passed at 0, so what is raised then comes from the constructor's own checks:
    // connections and the request download raise the nil request exception although a request is
    // given.
    std::vector<std::string> atZero;  // what the call raises with Handle 0
  } cases[] = {
      {"NSURLRequestQVZ", kUrl, {Arg::Text}, {}},
      {"NSURLRequestQVZ", kUrlPolicyTimeout, {Arg::Text, Arg::Number, Arg::Real}, {}},
      {"NSURLResponseQVZ", kResponse, {Arg::Text, Arg::Text, Arg::Number, Arg::Text}, {}},
      {"NSURLCacheQVZ", kCache, {Arg::Number, Arg::Number, Arg::Object}, {}},
      {"NSCachedURLResponseQVZ", kCachedResponse, {Arg::Response, Arg::Object}, {}},
      {"NSURLConnectionQVZ", kRequest, {Arg::Request}, {kNilRequest}},
      {"NSURLConnectionQVZ", kRequestStart, {Arg::Request, Arg::True}, {kNilRequest}},
      {"NSURLDownloadQVZ", kRequest, {Arg::Request}, {kNilRequest}},
      {"NSURLDownloadQVZ", kResumeFolder, {Arg::Object, Arg::Object}, {}},
      {"NSURLDownloadQVZ", kResumePath, {Arg::Object, Arg::Text}, {}},
  };
  // One bit in each byte in turn, then patterns at the top end. 0x0100 looks like 0 to a guard
  // reading one byte, and 0x0100000000 looks like 0 to one reading the low 32 bits. The element
  // type is unsigned because the last three do not fit a signed 64-bit literal.
  const uint64_t handles[] = {0x01,
                              0x0100,
                              0x010000,
                              0x01000000,
                              0x0100000000,
                              0x010000000000,
                              0x01000000000000,
                              0x0100000000000000,
                              0x8000000000000000,
                              0xFF00000000000000,
                              0xFFFFFFFFFFFFFFFF};
  auto host = LoadPlugin();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + " " + c.constructor);
    {
      OwnedObjects owned(*host);
      const std::vector<Value> args = MakeArgs(*host, owned, c.args);
      const qvzhost::MethodInfo& constructor = qvztest::MethodByText(host->Class(c.cls), c.constructor);
      const Value made = owned.Keep(host->NewBare(c.cls));
      for (uint64_t bits : handles) {
        // The cast keeps the bit pattern and changes the sign where the top bit is set:
        // 0x8000000000000000 becomes INT64_MIN and 0xFFFFFFFFFFFFFFFF becomes -1.
        const auto handle = static_cast<int64_t>(bits);
        host->Set(made, "Handle", Value::Integer(handle));
        host->CallMethod(constructor, made, args);
        // The guard must be the only one to speak: connections would also refuse the request
        // itself, but with Handle set that exception must not appear.
        EXPECT_EQ(qvztest::TakeEventTexts(*host), std::vector<std::string>{kTooOften})
            << std::hex << "Handle &h" << bits;
        EXPECT_EQ(host->Get(made, "Handle").integer, handle);
      }
      // Zero comes last, on an instance that has just refused eleven times, which shows that a
      // refusal leaves nothing behind to block a later call.
      host->Set(made, "Handle", Value::Integer(0));
      host->CallMethod(constructor, made, args);
      EXPECT_EQ(qvztest::TakeEventTexts(*host), c.atZero) << "Handle 0";
    }
    qvztest::ExpectLedgerBalanced(*host);
  }
}

}  // namespace
