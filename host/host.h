// The host simulator: plays the Xojo host for a plugin library loaded from disk.
//
//   qvzhost::Host host({.hostVersion = 2020.02});
//   host.Load("build/dev/QVZURLLoading.so");        // throws HostError with a one-line message
//   auto req = host.New("NSURLRequestQVZ", {qvzhost::Value::String("https://example.com")});
//   auto con = host.New("NSURLConnectionQVZ", {req});  // nil: the constructor raised
//   auto e = host.TakeException();                   // NilObjectException "NSURLRequestQVZ is nil"
//   host.Release(req);
//   EXPECT_TRUE(host.Ledger().Balanced());
//
// Entry points are plain C functions without context, so one Host per process is "current"
// (the one loaded last); loading a second Host while another holds a plugin is refused.
//
// Ownership: every Value of kind Object returned by New/Call/Get holds one reference owned by
// the caller (release it with Release). Argument Values are borrowed: for each call the host
// creates its own string references and object references, passes them and releases them after.
// A byref parameter gets a pointer-sized slot holding a host reference to the argument's object;
// the plugin may release and clear it; afterwards the host releases what is left in the slot
// (LastByRefSlots() tells what the slots held after the call).
//
// Omitted trailing arguments take the declaration's defaults: nil, numbers, booleans, and for a
// text default (also "") a fresh host string reference, released after the call like any argument.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/class_info.h"
#include "host/declaration.h"
#include "host/text_encoding.h"

namespace qvzhost {

namespace detail {
class References;
struct HostState;
}  // namespace detail

// Misuse of the simulator or bad input (unknown class or member, wrong argument, load failure).
class HostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Value {
  enum class Kind { Nil, Integer, Double, Boolean, String, Object };
  Kind kind = Kind::Nil;
  int64_t integer = 0;
  double real = 0.0;
  bool boolean = false;
  std::string text;                   // String: its bytes
  uint32_t encoding = kEncodingUTF8;  // String: its encoding
  void* object = nullptr;             // Object: a host object reference
  std::string typeName;               // for results: the declared type

  static Value Nil() { return {}; }
  static Value Integer(int64_t v) {
    Value r;
    r.kind = Kind::Integer;
    r.integer = v;
    return r;
  }
  static Value Double(double v) {
    Value r;
    r.kind = Kind::Double;
    r.real = v;
    return r;
  }
  static Value Boolean(bool v) {
    Value r;
    r.kind = Kind::Boolean;
    r.boolean = v;
    return r;
  }
  static Value String(std::string bytes, uint32_t encoding = kEncodingUTF8) {
    Value r;
    r.kind = Kind::String;
    r.text = std::move(bytes);
    r.encoding = encoding;
    return r;
  }
  static Value Object(void* reference) {
    Value r;
    r.kind = reference != nullptr ? Kind::Object : Kind::Nil;
    r.object = reference;
    return r;
  }
  bool IsNil() const { return kind == Kind::Nil; }
};

// What happened during plugin calls, in order.
struct HostEvent {
  enum class Kind { Trace, Exception };
  Kind kind = Kind::Trace;
  std::string line;  // Trace: the line as written, without its line end
  RaisedException exception;
};

// One call of a host entry point by the plugin.
struct EntryCall {
  std::string entry;
  std::string detail;  // arguments and result, e.g. ("NSURLRequestQVZ is nil", 22, UTF-8) -> s4
};

struct Refusal {
  std::string className;
  std::string record;  // e.g. "method 3 \"copy as X\""
  std::string fault;
  std::string ToString() const;  // "class X, method 3 "...": fault"
};

struct HostOptions {
  std::optional<double> hostVersion = 2025.0;  // nothing: the host offers no REALGetRBVersion
  std::set<std::string> missingEntries = {};   // entry names the resolver does not hand out
  std::set<std::string> missingClasses = {};   // host classes PluginNewInstance does not know
  int64_t failStringBuildsFrom = 0;            // 0 never; n: the n-th string build and all later give nil
  bool failConversions = false;                // REALConvertString gives nil
};

inline constexpr int64_t kInstanceHeaderSize = 48;

// Counts host references: each creation and retain adds one, each release drops one.
class Ledger {
 public:
  enum class Kind { String, Object };
  struct Alive {
    Kind kind;
    std::string description;
    int64_t references;
  };
  int64_t Created() const { return created_; }
  int64_t Released() const { return released_; }
  std::vector<Alive> AliveRefs() const;
  size_t AliveCount() const;
  const std::vector<std::string>& Errors() const { return errors_; }
  bool Balanced() const { return AliveCount() == 0 && errors_.empty(); }
  std::string Summary() const;  // "3 created, 3 released, 0 alive, 0 errors" plus details

 private:
  friend class detail::References;
  struct Entry {
    Kind kind;
    uint64_t id;
    int64_t references;
    std::string description;
  };
  std::deque<Entry> entries_;
  int64_t created_ = 0, released_ = 0;
  std::vector<std::string> errors_;
};

class Host {
 public:
  explicit Host(HostOptions options = {});
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Loads the plugin and runs REALPluginMain under trace capture. Throws HostError.
  void Load(const std::string& path);
  // Unloads; true when the library is really gone from the process. The destructor unloads too.
  bool Unload();
  bool Loaded() const;
  const HostOptions& Options() const;

  // Serves plugin code linked into this process (unit tests): runs `pluginMain` as Load runs a
  // library's REALPluginMain. The plugin's statics are the test's own and are not reset.
  using PluginMain = void (*)(void* (*)(const char*));
  void Attach(PluginMain pluginMain);
  // Runs code of an attached plugin as a call into the plugin: trace lines are captured and
  // raised exceptions delivered once `body` returns.
  void RunInPlugin(const std::function<void()>& body);
  // Keeps the trace capture set up between calls into the plugin until the matching release
  // (they nest), which makes a series of calls cheaper. Each call's trace lines are still its own;
  // what others write to standard error between calls reaches it by the next call or the release.
  void HoldTraceCapture();
  void ReleaseTraceCapture();
  // How often the plugin asked the resolver for `entry`, found or not.
  size_t ResolveCount(std::string_view entry) const;

  // The resolver handed to REALPluginMain (null for absent entries); works on the current host.
  static void* Resolve(const char* name);

  // Registration.
  const std::vector<const ClassInfo*>& Classes() const;  // in registration order
  const ClassInfo* FindClass(std::string_view name) const;
  const ClassInfo& Class(std::string_view name) const;  // throws HostError
  const std::vector<Refusal>& Refusals() const;
  std::optional<int32_t> ReportedRecordVersion() const;  // from RegisterPluginVersion

  // Instances. New runs the class constructor routines root first, then the Constructor overload
  // that fits the arguments (if arguments are given or the class declares a parameterless one).
  // When a constructor raised, the instance is released and New gives nil.
  Value New(std::string_view className, std::vector<Value> args = {});
  Value NewBare(std::string_view className);  // class constructor routines only
  Value NewUsing(const ClassInfo& cls, const MethodInfo& constructor, std::vector<Value> args);
  void Retain(const Value& object);
  void Release(const Value& object);  // no-op for non-objects
  const ClassInfo* ClassOf(const Value& object) const;
  uint8_t* InstanceMemory(const Value& object) const;

  // Members. Call also serves a method record's assignRoutine through Set.
  Value Call(const Value& self, std::string_view member, std::vector<Value> args = {});
  Value Get(const Value& self, std::string_view property);
  void Set(const Value& self, std::string_view property, const Value& value);
  Value SharedCall(std::string_view className, std::string_view member, std::vector<Value> args = {});
  Value SharedGet(std::string_view className, std::string_view property);  // also constants
  void SharedSet(std::string_view className, std::string_view property, const Value& value);
  // One given member record; `self` is ignored for shared members.
  Value CallMethod(const MethodInfo& method, const Value& self, std::vector<Value> args);
  Value GetProperty(const ClassInfo& owner, const PropertyInfo& property, const Value& self);
  void SetProperty(const ClassInfo& owner, const PropertyInfo& property, const Value& self, const Value& value);
  const std::vector<void*>& LastByRefSlots() const;
  // The method record the last member call ran (the overload Call, SharedCall or New chose, a
  // getter method, an assignRoutine's method); null after a property or constant.
  const MethodInfo* LastMethod() const;

  // Host strings and objects, for tests that drive entry points directly.
  void* MakeString(std::string_view bytes, uint32_t encoding = kEncodingUTF8);
  void* MakeObject(std::string_view className);                      // host class or registered class; null if unknown
  std::optional<std::string> StringBytes(const void* string) const;  // nothing for unknown/dead
  std::optional<uint32_t> StringEncoding(const void* string) const;
  void ReleaseString(void* string);
  std::optional<int64_t> IntegerProperty(const void* object, std::string_view name) const;
  std::optional<std::string> StringProperty(const void* object, std::string_view name) const;

  // Observations.
  std::optional<RaisedException> TakeException();  // the oldest undelivered one
  std::vector<std::string> TakeTraceLines();
  std::vector<HostEvent> TakeEvents();
  const std::vector<EntryCall>& CallLog() const;
  // Whether entry calls are logged from now on (they are at first); returns the earlier setting.
  bool LogCalls(bool on);
  std::vector<std::string> CallNames() const;
  void ClearCallLog();
  const qvzhost::Ledger& Ledger() const;
  // An object reference as the ledger names it: "NSURLRequestQVZ #2".
  std::string ObjectName(const void* object) const;

 private:
  std::unique_ptr<detail::HostState> impl_;
};

bool SameValue(const Value& a, const Value& b);  // same kind and the same value or reference
// "Integer -1", "String nil"; an object as `host` names it ("NSURLRequestQVZ #2"), else "object".
std::string DescribeValue(const Value& value, const Host* host = nullptr);
std::string FlagsText(uint32_t flags);  // "0x308"

}  // namespace qvzhost
