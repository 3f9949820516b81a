// Every registered member, called or read as the host would, answers the inert value of its
// declared type; setters and assign routines accept a value and change nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "plugin_fixture.h"

namespace {

using qvzhost::ClassInfo;
using qvzhost::Host;
using qvzhost::HostOptions;
using qvzhost::MethodInfo;
using qvzhost::Parameter;
using qvzhost::PropertyInfo;
using qvzhost::TypeKind;
using qvzhost::TypeRef;
using qvzhost::Value;
using qvztest::LoadPlugin;
using qvztest::OwnedObjects;

// Members whose answer is not the inert value of their type.
const std::map<std::pair<std::string, std::string>, int64_t> kMinusOneMembers = {
    {{"NSURLResponseQVZ", "statusCode"}, -1},
    {{"NSURLResponseQVZ", "expectedContentLength"}, -1},
};

// Members that keep what is assigned: Handle (host-served, every class) and the trace switch.
bool KeepsAssignedValue(const ClassInfo& cls, const std::string& member) {
  // Handle is matched by name in any class, Debugging in one class. A true result makes Property
  // expect the assigned value back and then write the inert value again; false makes it expect the
  // inert value even after the assignment.
  return member == "Handle" || (cls.name == "NSURLCredentialQVZ" && member == "Debugging");
}

// Every assignable member other than Handle.
const std::set<std::string> kAssignable = {
    "NSURLCacheQVZ.memoryCapacity",
    "NSURLCacheQVZ.diskCapacity",
    "NSURLCredentialQVZ.Debugging",
    "NSURLDownloadQVZ.deletesFileUponFailure",
};

// Object types the declarations name besides the registered classes.
const char* const kForeignObjectTypes[] = {"MemoryBlock", "Dictionary", "FolderItem", "Date", "DateTime", "NSErrorQVZ"};

// The kind a declared type travels as; nothing for a type name this table does not know.
std::optional<TypeKind> Classify(const Host& host, const TypeRef& type) {
  // Int64 and UInt64 share the kind Integer with Integer itself, so width and sign play no part in
  // the checks built on this table.
  const struct {
    const char* name;
    TypeKind kind;
  } primitives[] = {
      {"Integer", TypeKind::Integer}, {"Int64", TypeKind::Integer},   {"UInt64", TypeKind::Integer},
      {"Double", TypeKind::Double},   {"Boolean", TypeKind::Boolean}, {"String", TypeKind::String},
  };
  for (const auto& p : primitives) {
    // Declarations spell type names in varying case, such as "string" or "folderitem", so the
    // comparison ignores case.
    if (qvzhost::EqualsNoCase(type.name, p.name)) return p.kind;
  }
  for (const char* name : kForeignObjectTypes) {
    if (qvzhost::EqualsNoCase(type.name, name)) return TypeKind::Object;
  }
  // A class the host has registered needs no entry in the tables above; a foreign type does, or
  // the lookup ends empty below.
  if (host.FindClass(type.name) != nullptr) return TypeKind::Object;
  // Kind turns the empty result into a test failure, and its callers then leave the member without
  // calling it.
  return std::nullopt;
}

// Strings and objects both come out as nil. That is why Method builds an empty string itself for a
// string argument instead of taking it from here.
Value InertValue(TypeKind kind) {
  switch (kind) {
    case TypeKind::Integer:
      return Value::Integer(0);
    case TypeKind::Double:
      return Value::Double(0.0);
    case TypeKind::Boolean:
      return Value::Boolean(false);
    case TypeKind::String:
    case TypeKind::Object:
      break;
  }
  return Value::Nil();
}

// A value of the type that differs from its inert value.
Value SampleValue(Host& host, OwnedObjects& owned, const TypeRef& type, TypeKind kind) {
  // The samples must differ from the inert values (7 against 0, 2.5 against 0.0, true against
  // false). Otherwise a setter that stored its value would look the same as one that ignored it.
  switch (kind) {
    case TypeKind::Integer:
      return Value::Integer(7);
    case TypeKind::Double:
      return Value::Double(2.5);
    case TypeKind::Boolean:
      return Value::Boolean(true);
    case TypeKind::String:
      return Value::String("https://example.com/a");
    case TypeKind::Object:
      break;
  }
  // The instance made here stays alive in `owned` until the class is done, so callers count live
  // objects after this call, not before it.
  if (host.FindClass(type.name) != nullptr) return owned.Keep(host.NewBare(type.name));
  return owned.StandIn();
}

// How one pass calls the members.
enum class Arguments {
  Empty,   // only the required parameters: "", 0, 0.0, false, nil; defaults from the host
  Sample,  // every parameter: a text, numbers, true, live objects
};

// One pass over one host in one argument mode. Run hands each member to Property or Method, which
// check it on the spot and add to the public tallies; the test compares those tallies once Run has
// returned. They are not reset, so a second pass needs a new object.
class CatalogueRun {
 public:
  CatalogueRun(Host& host, Arguments arguments) : host_(host), arguments_(arguments) {}

  // Calls or reads every member of every class, on a fresh instance per class.
  void Run() {
    for (const ClassInfo* cls : host_.Classes()) {
      // A separate owner per class lets the ledger be checked after each class, which ties a leak
      // to the class that caused it.
      OwnedObjects owned(host_);
      const Value self = owned.Keep(host_.NewBare(cls->name));
      // A fatal assertion returns from Run alone. The classes after this one stay unvisited, and
      // the test's own comparison of member counts goes on to report any members skipped.
      ASSERT_FALSE(self.IsNil()) << cls->name;
      for (const auto& p : cls->properties) Property(*cls, p, self, owned);
      // Shared members have no instance, so nil stands in the place of self here and for the
      // shared methods below.
      for (const auto& p : cls->sharedProperties) Property(*cls, p, Value::Nil(), owned);
      for (const auto& m : cls->methods) Method(*cls, m, self, owned);
      for (const auto& m : cls->sharedMethods) Method(*cls, m, Value::Nil(), owned);
      // The release has to be explicit: the destructor of `owned` runs at the end of the loop
      // body, after the ledger check, and the instance and samples would still count as alive.
      owned.ReleaseAll();
      qvztest::ExpectLedgerBalanced(host_);
    }
  }

  // A member is counted on entry, before its types are looked up, so one given up for an unknown
  // type still counts as exercised. Constructors are counted but not called.
  int64_t exercised = 0, constructors = 0;
  // Being a set, it holds a table entry once however often the member is looked up, so its size
  // can be compared with that of the table.
  std::set<std::pair<std::string, std::string>> minusOneSeen;
  std::set<std::string> assignable;

 private:
  // Checks two things: that the declared type name is known here, and that the host derived the
  // same kind from it. On a mismatch the kind from this file's table is returned, and the member
  // is still exercised with it.
  std::optional<TypeKind> Kind(const std::string& where, const TypeRef& type) {
    auto kind = Classify(host_, type);
    if (!kind) {
      ADD_FAILURE() << where << ": no inert value known for type \"" << type.name << "\"";
    } else {
      EXPECT_EQ(*kind, type.kind) << where << ": the host passes \"" << type.name << "\" as "
                                  << qvzhost::TypeKindName(type.kind);
    }
    return kind;
  }

  // The -1 table wins over the declared kind: statusCode of NSURLResponseQVZ gives -1, a name not
  // in the table gives InertValue. Each hit is recorded, so an entry that matches no registered
  // member shows up at the end of the test.
  Value Expected(const ClassInfo& cls, const std::string& member, TypeKind kind) {
    auto it = kMinusOneMembers.find({cls.name, member});
    if (it == kMinusOneMembers.end()) return InertValue(kind);
    minusOneSeen.insert(it->first);
    return Value::Integer(it->second);
  }

  // Nothing traced, nothing raised, no reference gained or lost by the call.
  void ExpectQuiet(const std::string& where, size_t aliveBefore) {
    // Taking the texts also empties the list, so an event is blamed on the member that caused it
    // and not on the next one.
    EXPECT_EQ(qvztest::TakeEventTexts(host_), std::vector<std::string>{}) << where;
    // The answer must have been released by now, and `aliveBefore` must have been read after the
    // samples were made; otherwise the counts differ without any fault in the member.
    EXPECT_EQ(host_.Ledger().AliveCount(), aliveBefore) << where << "\n" << host_.Ledger().Summary();
    EXPECT_TRUE(host_.Ledger().Errors().empty()) << where << "\n" << host_.Ledger().Summary();
  }

  // Takes over `got`: it is compared, described on a mismatch and then released, so callers must
  // not use it afterwards. `want` is left alone.
  void ExpectAnswer(const std::string& where, const Value& got, const Value& want) {
    EXPECT_TRUE(qvzhost::SameValue(got, want)) << where << ": answered " << qvzhost::DescribeValue(got, &host_)
                                               << ", expected " << qvzhost::DescribeValue(want, &host_);
    // The expectation above is not fatal, so a wrong answer is released too and does not turn up a
    // second time as a leak.
    host_.Release(got);
  }

  void Property(const ClassInfo& cls, const PropertyInfo& p, const Value& self, OwnedObjects& owned) {
    const std::string where = cls.name + "." + p.Notation();
    SCOPED_TRACE(where);
    ++exercised;
    const auto kind = Kind(where, p.type);
    if (!kind) return;
    const Value inert = Expected(cls, p.name, *kind);
    size_t alive = host_.Ledger().AliveCount();
    ExpectAnswer(where, host_.GetProperty(cls, p, self), inert);
    ExpectQuiet(where, alive);
    if (p.ReadOnly()) return;

    if (p.name != "Handle") assignable.insert(cls.name + "." + p.name);
    const Value assigned = SampleValue(host_, owned, p.type, *kind);
    // Counted again because the sample may be a new object that `owned` keeps. With the earlier
    // count, that object would look like a reference gained by the setter.
    alive = host_.Ledger().AliveCount();
    host_.SetProperty(cls, p, self, assigned);
    const bool keeps = KeepsAssignedValue(cls, p.name);
    ExpectAnswer(where + " after assigning " + qvzhost::DescribeValue(assigned, &host_),
                 host_.GetProperty(cls, p, self), keeps ? assigned : inert);
    if (keeps) {
      // Debugging left at true would switch tracing on, and ExpectQuiet would fail for the members
      // that trace after it.
      host_.SetProperty(cls, p, self, inert);
      ExpectAnswer(where + " after assigning it back", host_.GetProperty(cls, p, self), inert);
    }
    ExpectQuiet(where, alive);
  }

  void Method(const ClassInfo& cls, const MethodInfo& m, const Value& self, OwnedObjects& owned) {
    const std::string where = cls.name + "." + m.text;
    SCOPED_TRACE(where);
    // What constructors do is covered in constructors_test.cpp; here they are tallied so that the
    // total still adds up.
    if (m.IsConstructor()) {
      ++constructors;
      return;
    }
    ++exercised;
    std::vector<Value> args;
    const auto& params = m.declaration.parameters;
    // With two required and two defaulted parameters, Empty passes two values and Sample passes
    // four.
    const size_t count = arguments_ == Arguments::Empty ? m.declaration.RequiredCount() : params.size();
    for (size_t i = 0; i < count; ++i) {
      const auto kind = Kind(where + ", parameter " + params[i].name, params[i].type);
      if (!kind) return;
      if (arguments_ == Arguments::Sample) {
        args.push_back(SampleValue(host_, owned, params[i].type, *kind));
      } else {
        args.push_back(*kind == TypeKind::String ? Value::String("") : InertValue(*kind));
      }
    }
    // Stays empty for a method without a result, which selects the nil check after the call.
    std::optional<Value> inert;
    if (m.declaration.result) {
      const auto kind = Kind(where + ", result", *m.declaration.result);
      if (!kind) return;
      inert = Expected(cls, m.declaration.name, *kind);
    }
    // Read after the arguments are built, since sample objects among them remain alive past the
    // call.
    size_t alive = host_.Ledger().AliveCount();
    const Value got = host_.CallMethod(m, self, args);
    if (inert) {
      ExpectAnswer(where, got, *inert);
    } else {
      // Nil alone is not enough: the type name must be empty as well.
      EXPECT_TRUE(got.IsNil() && got.typeName.empty())
          << where << ": a method without result answered " << qvzhost::DescribeValue(got, &host_);
    }
    ExpectQuiet(where, alive);
    if (m.assignRoutine == 0) return;

    assignable.insert(cls.name + "." + m.declaration.name);
    // Both dereferences rely on an assign routine belonging to a method with a declared result.
    // Its kind was then already found above, so Classify cannot come back empty.
    const Value assigned = SampleValue(host_, owned, *m.declaration.result, *Classify(host_, *m.declaration.result));
    alive = host_.Ledger().AliveCount();
    host_.Set(self, m.declaration.name, assigned);
    // The getter is called without arguments, so a method with an assign routine must not require
    // any. KeepsAssignedValue is not asked here: the answer has to stay inert.
    ExpectAnswer(where + " after assigning " + qvzhost::DescribeValue(assigned, &host_), host_.CallMethod(m, self, {}),
                 *inert);
    ExpectQuiet(where, alive);
  }

  // Held by reference, so the host must outlive the run.
  Host& host_;
  Arguments arguments_;
};

TEST(CatalogueMembers, EveryMemberAnswersTheInertValueOfItsType) {
  // Member records as the catalogue lists them; hosts below 2019.02 lack one cache overload.
  const struct {
    double host;
    // These totals include the constructors: of 139 records 123 are called or read, of 138 it is
    // 122.
    int64_t members;
  } versions[] = {{2025.0, 139}, {2019.01, 138}};
  const int64_t kConstructors = 16;
  for (const auto& v : versions) {
    for (Arguments arguments : {Arguments::Empty, Arguments::Sample}) {
      SCOPED_TRACE(std::to_string(v.host) + (arguments == Arguments::Empty ? ", empty arguments" : ", samples"));
      // Each of the four combinations loads its own host, so no value or event carries over from
      // one to the next.
      auto host = LoadPlugin(HostOptions{.hostVersion = v.host});
      ASSERT_TRUE(host->Refusals().empty()) << host->Refusals().front().ToString();
      // Tracing has to be off at the start, or ExpectQuiet would report trace lines as failures.
      ASSERT_FALSE(host->SharedGet("NSURLCredentialQVZ", "Debugging").boolean);

      // Counted from the class records and not by the run, so a member that Run leaves out makes
      // the two sums differ. Constants are not part of it.
      int64_t registered = 0;
      for (const ClassInfo* cls : host->Classes()) {
        registered += static_cast<int64_t>(cls->properties.size() + cls->sharedProperties.size() + cls->methods.size() +
                                           cls->sharedMethods.size());
      }
      CatalogueRun run(*host, arguments);
      run.Run();
      EXPECT_EQ(registered, v.members);
      EXPECT_EQ(run.constructors, kConstructors);
      EXPECT_EQ(run.exercised + run.constructors, registered) << "members skipped";
      EXPECT_EQ(run.minusOneSeen.size(), kMinusOneMembers.size()) << "a member of the -1 table is not registered";
      // The whole sets are compared, so a member that became assignable fails just as one that no
      // longer is.
      EXPECT_EQ(run.assignable, kAssignable);
      qvztest::ExpectLedgerBalanced(*host);
    }
  }
}

// The table is checked in both directions: a registered constant it lacks fails at the lookup, and
// an entry nobody registered fails at the final count. The key is class and name because values
// repeat, such as 0 for both a cache policy and a service type.
TEST(CatalogueMembers, ConstantsHaveTheirDeclaredValues) {
  const std::map<std::pair<std::string, std::string>, int64_t> expected = {
      {{"NSURLRequestQVZ", "NSURLRequestUseProtocolCachePolicy"}, 0},
      {{"NSURLRequestQVZ", "NSURLRequestReloadIgnoringCacheData"}, 1},
      {{"NSURLRequestQVZ", "NSURLRequestReturnCacheDataElseLoad"}, 2},
      {{"NSURLRequestQVZ", "NSURLRequestReturnCacheDataDontLoad"}, 3},
      {{"NSURLRequestQVZ", "NSURLRequestReloadIgnoringLocalAndRemoteCacheData"}, 4},
      {{"NSURLRequestQVZ", "NSURLRequestReloadRevalidatingCacheData"}, 5},
      {{"NSURLRequestQVZ", "NSURLNetworkServiceTypeDefault"}, 0},
      {{"NSURLRequestQVZ", "NSURLNetworkServiceTypeVoIP"}, 1},
      {{"NSURLRequestQVZ", "NSURLNetworkServiceTypeVideo"}, 2},
      {{"NSURLRequestQVZ", "NSURLNetworkServiceTypeBackground"}, 3},
      {{"NSURLRequestQVZ", "NSURLNetworkServiceTypeVoice"}, 4},
      {{"NSURLResponseQVZ", "NSURLResponseUnknownLength"}, -1},
      {{"NSURLCacheQVZ", "NSURLCacheStorageAllowed"}, 0},
      {{"NSURLCacheQVZ", "NSURLCacheStorageAllowedInMemoryOnly"}, 1},
      {{"NSURLCacheQVZ", "NSURLCacheStorageNotAllowed"}, 2},
      {{"NSCachedURLResponseQVZ", "kCacheStorageAllowed"}, 0},
      {{"NSCachedURLResponseQVZ", "kCacheStorageAllowedInMemoryOnly"}, 1},
      {{"NSCachedURLResponseQVZ", "kCacheStorageNotAllowed"}, 2},
      {{"NSURLCredentialQVZ", "NSURLCredentialPersistenceNone"}, 0},
      {{"NSURLCredentialQVZ", "NSURLCredentialPersistenceForSession"}, 1},
      {{"NSURLCredentialQVZ", "NSURLCredentialPersistencePermanent"}, 2},
  };
  auto host = LoadPlugin();
  size_t registered = 0;
  for (const ClassInfo* cls : host->Classes()) {
    for (const auto& k : cls->constants) {
      SCOPED_TRACE(cls->name + "." + k.text);
      // Counted before the lookup, so an unlisted constant also raises the total.
      ++registered;
      auto it = expected.find({cls->name, k.constant.name});
      if (it == expected.end()) {
        ADD_FAILURE() << "constant not in the catalogue";
        continue;
      }
      const Value got = host->SharedGet(cls->name, k.constant.name);
      EXPECT_TRUE(qvzhost::SameValue(got, Value::Integer(it->second))) << qvzhost::DescribeValue(got, &*host);
    }
  }
  EXPECT_EQ(registered, expected.size());

  // A response's length and status read as its "unknown length" constant.
  const Value unknown = host->SharedGet("NSURLResponseQVZ", "NSURLResponseUnknownLength");
  // The response is built with an expected length of 512, yet both reads below must give -1: the
  // constructor's argument does not reach them.
  const Value response = host->New(
      "NSURLResponseQVZ",
      {Value::String("https://example.com/"), Value::String("text/html"), Value::Integer(512), Value::String("utf-8")});
  ASSERT_FALSE(response.IsNil()) << host->TakeException()->ToString();
  EXPECT_EQ(host->Call(response, "statusCode").integer, unknown.integer);
  EXPECT_EQ(host->Call(response, "expectedContentLength").integer, unknown.integer);
  host->Release(response);
  qvztest::ExpectLedgerBalanced(*host);
}

}  // namespace
