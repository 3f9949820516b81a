// Many threads working the real plugin library at once, through a small thread-safe host of this
// file: the host keeps its ledger in atomics; the plugin is expected to take no locks of its own.
//
// Each worker thread, until the deadline: creates an instance of a class (class constructor
// routines root first), sets its Handle on every other instance so the guarded constructors
// refuse, calls every method and shared method, reads and writes every property the plugin serves,
// switches Debugging on or off now and then, and destroys the instance. Byref arguments arrive as
// slots holding a host object. Meanwhile the trace goes to a pipe that a reader thread splits
// into lines.
//
// At the end: every trace line whole and known, every raised exception of a known class and
// message, every host reference released exactly once, nothing alive.
//
// QVZ_STRESS_THREADS (default 8) and QVZ_STRESS_SECONDS (default 1, per host version) bound it.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bridge/class_records.h"
#include "host/entry_list.h"
#include "host/library_loader.h"
#include "host/trace_capture.h"
#include "tests/support/environment.h"

namespace {

using qvz::ClassDefinition;
using qvz::MethodDefinition;
using qvz::PropertyDefinition;

// Where a root class's InstanceData starts in an instance. WorkOn allocates this plus 64 zeroed
// bytes, so the InstanceData of a whole class chain has to fit in those 64.
constexpr std::int64_t kInstanceHeader = 48;
constexpr std::uint32_t kLive = 0x51565A4C;  // "QVZL"
constexpr std::uint32_t kDead = 0xDEADDEAD;

// An unset variable, a text without a number, zero and a negative value all give the fallback,
// because atoi yields 0 for text it can't read: "abc" and "-3" fall back, "12" gives 12.
int EnvInt(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

// ------------------------------------------------------------------------------------------
// Host references and their ledger.

struct Ref {
  // Tested by Live before any other field, so a handle that did not come from NewRef is reported
  // instead of used.
  std::uint32_t magic = kLive;
  bool isString = false;
  // Starts at one, the reference handed out by NewRef. Raise adds a second for the host, and the
  // release that finds one left deletes the object.
  std::atomic<int> references{1};
  std::string text;     // string: its bytes; object: its class
  std::string message;  // object: Message as set
  // Keeps a nil or unset Message apart from an empty one; Deliver shows the former as "(nil)".
  bool messageSet = false;
};

// Counts references, not objects: NewRef and the extra reference taken in Raise both add to
// created, each valid ReleaseRef adds to released. Equal totals at the end therefore mean that
// every reference was given back. Problems found on worker threads are only recorded here and
// asserted by the test after the joins.
struct Ledger {
  std::atomic<std::int64_t> created{0}, released{0}, errors{0};
  std::mutex mutex;  // guards firstErrors only
  std::vector<std::string> firstErrors;
  // May be called from any thread. The count goes on without limit, but just the first ten texts
  // are kept, so one repeated fault can't fill memory.
  void Error(std::string what) {
    errors.fetch_add(1);
    std::lock_guard lock(mutex);
    if (firstErrors.size() < 10) firstErrors.push_back(std::move(what));
  }
};

// The entry points are plain C functions without a context argument, so they reach the ledger of
// the running test through this pointer. It is set before the library is opened and stays
// unchanged while workers run, which is why it needs no lock.
Ledger* LiveLedger = nullptr;
// Set from the test parameter before the plugin's main routine runs, since the plugin may ask for
// the version from then on.
double StressHostVersion = 2020.02;

// The caller owns the one reference returned; when it goes to the plugin, the plugin has to unlock
// it or the ledger ends uneven.
Ref* NewRef(bool isString, std::string text) {
  LiveLedger->created.fetch_add(1);
  Ref* r = new Ref;
  r->isString = isString;
  r->text = std::move(text);
  return r;
}

// Checks a handle without taking a reference. A nil handle, a string where an object is due (or
// the reverse) and a used-up count are written to the ledger under the entry's name, and the null
// result tells the caller to skip its work.
Ref* Live(void* handle, bool isString, const char* entry) {
  auto* r = static_cast<Ref*>(handle);
  if (r == nullptr) {
    LiveLedger->Error(std::string(entry) + ": nil");
    return nullptr;
  }
  if (r->magic != kLive || r->isString != isString || r->references.load() <= 0) {
    LiveLedger->Error(std::string(entry) + ": not a live reference");
    return nullptr;
  }
  return r;
}

// A handle that fails the check is not counted as released, so a wrong release shows up as an
// error and does not hide a leak elsewhere.
void ReleaseRef(void* handle, bool isString, const char* entry) {
  Ref* r = Live(handle, isString, entry);
  if (r == nullptr) return;
  LiveLedger->released.fetch_add(1);
  // fetch_sub returns the count before the subtraction: 1 means this thread took the last
  // reference, and exactly one thread can see that value, so the object is deleted once.
  if (r->references.fetch_sub(1) == 1) {
    r->magic = kDead;
    delete r;
  }
}

// Exceptions raised on this thread, delivered once the plugin routine returned.
thread_local std::vector<Ref*> RaisedOnThisThread;

// ------------------------------------------------------------------------------------------
// Entry points.

double GetVersion() { return StressHostVersion; }

// Held while a class is registered. The test clears and copies the list without it, which is fine
// because no worker exists at those moments.
std::mutex ClassesMutex;
std::vector<ClassDefinition*> RegisteredClasses;
void RegisterPluginVersion(std::int32_t) {}
// Plays the host's part of laying out instances: it writes instanceOffset into the plugin's own
// record and keeps a pointer to that record, not a copy. The pointers are therefore valid only
// while the library is loaded.
void RegisterClass(void* record) {
  auto* definition = static_cast<ClassDefinition*>(record);
  std::lock_guard lock(ClassesMutex);
  // A root class's InstanceData follows the header; a subclass's follows its parent's.
  std::int64_t offset = kInstanceHeader;
  // A parent must be registered before its subclass, or the subclass keeps the root offset and
  // overlaps it. With a root of 8 bytes at 48, its subclass starts at 48 + 8 = 56.
  for (ClassDefinition* c : RegisteredClasses) {
    if (definition->superclassName != nullptr && std::strcmp(c->className, definition->superclassName) == 0) {
      offset = c->instanceOffset + c->instanceSize;
    }
  }
  definition->instanceOffset = offset;
  RegisteredClasses.push_back(definition);
}

// Only the exception classes listed here can be created; any other name, or null, gives nil as for
// a class the host does not have.
void* NewInstance(const char* className) {
  static const std::set<std::string> kKnown = {"RuntimeException",     "OutOfMemoryException",
                                               "OutOfBoundsException", "IllegalCastException",
                                               "NilObjectException",   "UnsupportedOperationException"};
  if (className == nullptr || kKnown.count(className) == 0) return nullptr;
  return NewRef(false, className);
}

// Copies the bytes of value and leaves the reference with the caller, who still has to release it.
// A nil value is accepted and leaves the object without a message.
bool SetPropString(void* object, const char* property, void* value) {
  Ref* o = Live(object, false, "REALSetPropValueString");
  if (o == nullptr) return false;
  if (property == nullptr || std::strcmp(property, "Message") != 0) LiveLedger->Error("Message expected");
  if (value != nullptr) {
    Ref* s = Live(value, true, "REALSetPropValueString value");
    if (s != nullptr) o->message = s->text;
  }
  o->messageSet = value != nullptr;
  return true;
}

// Every exception provoked in this test carries error number 0, so any other value is recorded as
// an error.
bool SetPropInteger(void* object, const char* property, std::int64_t value) {
  if (Live(object, false, "REALSetPropValueInteger") == nullptr) return false;
  if (property == nullptr || std::strcmp(property, "ErrorNumber") != 0 || value != 0) {
    LiveLedger->Error("ErrorNumber 0 expected");
  }
  return true;
}

// Returns to the plugin like an ordinary call; nothing unwinds. The object now has two references:
// the creator's, given back through REALUnlockObject, and the host's, given back in Deliver.
// Without the second one the plugin's unlock would delete the object before delivery.
void Raise(void* object) {
  Ref* o = Live(object, false, "RuntimeRaiseException");
  if (o == nullptr) return;
  o->references.fetch_add(1);
  LiveLedger->created.fetch_add(1);  // the host's own reference
  RaisedOnThisThread.push_back(o);
}

void* BuildString(const void* bytes, std::int32_t count) {
  return NewRef(true, std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(count)));
}
// The encoding is dropped, so both build entries yield the same bytes and one list of expected
// messages serves both host versions.
void* BuildStringWithEncoding(const void* bytes, std::int32_t count, std::uint32_t) {
  return BuildString(bytes, count);
}
// Gives a new reference with the same bytes and leaves the source alone, so the plugin has two
// strings to release after a conversion.
void* ConvertString(void* text, std::uint32_t) {
  Ref* s = Live(text, true, "REALConvertString");
  return s != nullptr ? NewRef(true, s->text) : nullptr;
}
void SetStringEncoding(void* text, std::uint32_t) { Live(text, true, "REALSetStringEncoding"); }
void UnlockObject(void* object) { ReleaseRef(object, false, "REALUnlockObject"); }
void UnlockString(void* text) { ReleaseRef(text, true, "REALUnlockString"); }

constexpr qvzhost::EntryTable kEntries = {
    .REALGetRBVersion = GetVersion,
    .RegisterPluginVersion = RegisterPluginVersion,
    .PluginRegisterClass = RegisterClass,
    .PluginNewInstance = NewInstance,
    .REALSetPropValueString = SetPropString,
    .REALSetPropValueInteger = SetPropInteger,
    .RuntimeRaiseException = Raise,
    .REALBuildString = BuildString,
    .REALBuildStringWithEncoding = BuildStringWithEncoding,
    .REALConvertString = ConvertString,
    .REALSetStringEncoding = SetStringEncoding,
    .REALUnlockObject = UnlockObject,
    .REALUnlockString = UnlockString,
};

void* Resolve(const char* name) { return qvzhost::FindEntry(kEntries, name); }

// ------------------------------------------------------------------------------------------
// Calling routines. Every routine is called as a C function of six pointer-sized integers; the
// routines ignore what their declaration does not name.

using Generic = std::intptr_t (*)(std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t,
                                  std::intptr_t);

// A routine pointer with all bits set marks an accessor the host serves itself. It is no address
// to call, so WorkOn has to test for it before calling a property routine.
bool IsHostAccessor(qvz::Routine r) { return reinterpret_cast<std::uintptr_t>(r) == ~std::uintptr_t{0}; }

// Shared by all workers. The counters are read after the threads have joined, so relaxed
// increments are enough; the map needs the mutex.
struct Figures {
  std::atomic<std::int64_t> calls{0}, instances{0}, switches{0};
  std::mutex mutex;
  std::map<std::string, std::int64_t> exceptions;  // "class: message" -> count
};

// Written in the form Deliver builds, class, colon, message. An exception raised without a message
// gets a key ending in "(nil)", which is not in this list and fails the test.
const std::set<std::string> kExpectedExceptions = {
    "UnsupportedOperationException: Constructor called too often. Object is already initialized.",
    "NilObjectException: NSURLRequestQVZ is nil",
    "NilObjectException: resumeData is nil",
};

// Has to run on the thread that made the call, right after the routine returns, because the queue
// is thread-local.
void Deliver(Figures& figures) {
  for (Ref* o : RaisedOnThisThread) {
    const std::string key = o->text + ": " + (o->messageSet ? o->message : "(nil)");
    {
      // The lock covers the map alone; the reference is released outside it, so threads wait on
      // each other as briefly as possible.
      std::lock_guard lock(figures.mutex);
      ++figures.exceptions[key];
    }
    ReleaseRef(o, false, "host delivery");
  }
  RaisedOnThisThread.clear();
}

// One call of a routine; byref parameters get a slot holding a fresh host object.
void Call(qvz::Routine routine, std::intptr_t self, bool hasSelf, const char* declaration, Figures& figures,
          std::intptr_t value = 0) {
  // Lives until the end of Call because the arguments of a byref call are addresses of these
  // slots.
  void* slots[6] = {};
  std::intptr_t args[6] = {};
  int next = 0;
  if (hasSelf) args[next++] = self;
  const bool byRef = declaration != nullptr && std::strstr(declaration, "byref") != nullptr;
  // Fills every position after self. Once the declaration contains "byref" anywhere, all of them
  // become slots, five with self and six without; otherwise all of them carry the same value.
  for (int i = next; i < 6; ++i) {
    if (byRef) slots[i] = NewRef(false, "NSURLResponseQVZ");
    args[i] = byRef ? reinterpret_cast<std::intptr_t>(&slots[i]) : value;
  }
  reinterpret_cast<Generic>(routine)(args[0], args[1], args[2], args[3], args[4], args[5]);
  figures.calls.fetch_add(1, std::memory_order_relaxed);
  // Releases what the slots hold now, not what was put in. A routine that replaces an object must
  // have released the old one and handed over a reference to the new one; a slot it set to nil is
  // skipped.
  for (void* left : slots) {
    if (left != nullptr) ReleaseRef(left, false, "host slot release");
  }
  Deliver(figures);
}

// Filled once before the workers start and only read afterwards, so the threads share it without a
// lock.
struct Catalogue {
  std::vector<ClassDefinition*> classes;
  // A null or unregistered name gives nullptr, which is what ends the walk up the superclasses in
  // WorkOn.
  const ClassDefinition* Find(const char* name) const {
    for (const ClassDefinition* c : classes) {
      if (name != nullptr && std::strcmp(c->className, name) == 0) return c;
    }
    return nullptr;
  }
};

// Needs NSURLCredentialQVZ in the catalogue. The switch belongs to the plugin as a whole, so the
// change also reaches routines running on other threads at that moment.
void SwitchDebugging(const Catalogue& catalogue, bool on, Figures& figures) {
  const ClassDefinition* credential = catalogue.Find("NSURLCredentialQVZ");
  for (std::int64_t i = 0; i < credential->sharedPropertyCount; ++i) {
    const PropertyDefinition& p = credential->sharedPropertyList[i];
    if (std::strcmp(p.propertyName, "Debugging") == 0) {
      // The value goes into the first position as well as into all others, so the setter receives
      // it whichever argument it reads.
      Call(p.setterRoutine, on ? 1 : 0, true, nullptr, figures, on ? 1 : 0);
      figures.switches.fetch_add(1, std::memory_order_relaxed);
    }
  }
}

// Takes one instance through its whole life on the calling thread. The instance memory is private
// to that thread, so what threads share here is the plugin's own global state and this host.
void WorkOn(const Catalogue& catalogue, const ClassDefinition& cls, std::mt19937& rng, Figures& figures) {
  std::vector<const ClassDefinition*> chain;
  // Inserting at the front turns the walk from class to root into root-first order, which the
  // constructors need; the destructors below go through the same chain backwards.
  for (const ClassDefinition* c = &cls; c != nullptr; c = catalogue.Find(c->superclassName))
    chain.insert(chain.begin(), c);
  // Zeroed, so the constructors find an instance without a Handle.
  std::vector<unsigned char> memory(kInstanceHeader + 64, 0);
  const auto self = reinterpret_cast<std::intptr_t>(memory.data());
  for (const ClassDefinition* c : chain) {
    if (c->constructorRoutine != nullptr) Call(c->constructorRoutine, self, true, nullptr, figures);
  }
  figures.instances.fetch_add(1, std::memory_order_relaxed);
  // A Handle already set makes the guarded constructors refuse.
  if (rng() % 2 == 0) {
    // Between 1 and 1000, hence never zero, the value of an unset Handle. It goes into the first
    // eight bytes of the root class's InstanceData, and only in about half the rounds, so both the
    // refusing and the working paths are run.
    const std::int64_t handle = 1 + static_cast<std::int64_t>(rng() % 1000);
    std::memcpy(memory.data() + chain.front()->instanceOffset, &handle, sizeof handle);
  }
  for (const ClassDefinition* c : chain) {
    for (std::int64_t i = 0; i < c->methodCount; ++i) {
      const MethodDefinition& m = c->methodList[i];
      Call(m.routine, self, true, m.declaration, figures);
      if (m.assignRoutine != nullptr) Call(m.assignRoutine, self, true, nullptr, figures, 1);
    }
    for (std::int64_t i = 0; i < c->sharedMethodCount; ++i) {
      const MethodDefinition& m = c->sharedMethodList[i];
      // Shared methods have no self, so their first declared parameter sits in the first position.
      Call(m.routine, 0, false, m.declaration, figures);
    }
    for (std::int64_t i = 0; i < c->propertyCount; ++i) {
      const PropertyDefinition& p = c->propertyList[i];
      if (!IsHostAccessor(p.getterRoutine) && p.getterRoutine != nullptr)
        Call(p.getterRoutine, self, true, nullptr, figures);
      if (!IsHostAccessor(p.setterRoutine) && p.setterRoutine != nullptr)
        Call(p.setterRoutine, self, true, nullptr, figures, 7);
    }
    for (std::int64_t i = 0; i < c->sharedPropertyCount; ++i) {
      const PropertyDefinition& p = c->sharedPropertyList[i];
      // Only the getters are called here. Debugging is left to SwitchDebugging, which also counts
      // the changes.
      if (p.getterRoutine != nullptr) Call(p.getterRoutine, 0, false, nullptr, figures);
    }
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if ((*it)->destructorRoutine != nullptr) Call((*it)->destructorRoutine, self, true, nullptr, figures);
  }
}

// ------------------------------------------------------------------------------------------
// The trace, read from a pipe in place of standard error; on Windows, where the plugin writes
// debugger output, collected by the host's capture, one line per call.

#ifdef _WIN32
class TracePipe {
 public:
  void Begin() { capture_.Begin(); }
  std::string End() {
    std::string text;
    // Puts back the line end, so the check at the end of the test reads the same form of text on
    // both platforms.
    for (const auto& line : capture_.End()) text += line + '\n';
    return text;
  }

 private:
  qvzhost::TraceCapture capture_;
};
#else
class TracePipe {
 public:
  void Begin() {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    read_ = fds[0];
    write_ = fds[1];
    // Asks for a pipe of 1 MiB so that workers seldom block on a full one; the test works with a
    // smaller pipe too, so the result is not looked at.
    fcntl(write_, F_SETPIPE_SZ, 1 << 20);
    saved_ = dup(STDERR_FILENO);
    dup2(write_, STDERR_FILENO);
    // Must read while the workers write: once a pipe is full, a write to it blocks, and the joins
    // in the test would never return.
    reader_ = std::thread([this] {
      char buffer[65536];
      for (;;) {
        const ssize_t n = read(read_, buffer, sizeof buffer);
        if (n <= 0) break;
        text_.append(buffer, static_cast<std::size_t>(n));
      }
    });
  }
  std::string End() {
    // Both write ends, standard error and write_, must be closed before the join. The reader's
    // loop ends when read returns 0, which happens only after the last write end is gone.
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    close(write_);
    reader_.join();
    close(read_);
    // No lock is needed, as the reader thread has ended. The text is moved out, so End gives it
    // once.
    return std::move(text_);
  }

 private:
  int read_ = -1, write_ = -1, saved_ = -1;
  std::thread reader_;
  std::string text_;
};
#endif

// Messages without their prefix, looked up as a whole: two messages run together, or one cut in
// the middle, match no entry.
const std::set<std::string> kTraceLines = {
    "NSURLConnectionConstructor",
    "NSURLConnectionDestructor",
    "NSURLCredentialConstructor",
    "NSURLCredentialDestructor",
    "initWithRequest2",
    "initWithRequest3",
    "r is nil",
    "canHandleRequest",
    "sendSynchronousRequest",
};

class ConcurrencyStress : public ::testing::TestWithParam<double> {};

TEST_P(ConcurrencyStress, EveryClassFromManyThreadsWithTheTraceSwitching) {
  Ledger ledger;
  LiveLedger = &ledger;
  StressHostVersion = GetParam();
  // Drops the pointers left by the previous host version, whose library has been closed.
  RegisteredClasses.clear();
  // Done before the library is opened, so the trace starts switched off whatever the caller's
  // environment says.
  qvztest::UnsetEnvironment("QVZDEBUG");

  std::string error;
  auto library = qvzhost::LoadedLibrary::Open(QVZ_PLUGIN_PATH, error);
  ASSERT_NE(library, nullptr) << error;
  auto main = reinterpret_cast<void (*)(void* (*)(const char*))>(library->Symbol("REALPluginMain"));
  ASSERT_NE(main, nullptr);
  main(&Resolve);
  // Copies the list of record pointers; the records themselves stay in the library, so the
  // catalogue must not be used after Close.
  Catalogue catalogue{RegisteredClasses};
  ASSERT_EQ(catalogue.classes.size(), 11u);

  // Eight is also the lower limit: QVZ_STRESS_THREADS=4 still runs 8 threads, 16 runs 16.
  const int threads = std::max(8, EnvInt("QVZ_STRESS_THREADS", 8));
  const auto duration = std::chrono::milliseconds(1000 * EnvInt("QVZ_STRESS_SECONDS", 1));
  Figures figures;
  // Holds the workers back until all of them exist, so that they really overlap.
  std::atomic<bool> go{false};

  TracePipe trace;
  trace.Begin();
  const auto deadline = std::chrono::steady_clock::now() + duration;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      // A fixed seed per thread, 1 for thread 0 and 7920 for thread 1, repeats each thread's
      // choices from run to run; only the interleaving differs.
      std::mt19937 rng(static_cast<unsigned>(t) * 7919u + 1u);
      while (!go.load()) std::this_thread::yield();
      // Each thread starts at its own class and goes round the list: with 11 classes thread 3
      // begins at index 3, and thread 11 at index 0 again.
      std::size_t next = static_cast<std::size_t>(t);
      while (std::chrono::steady_clock::now() < deadline) {
        const ClassDefinition& cls = *catalogue.classes[next++ % catalogue.classes.size()];
        WorkOn(catalogue, cls, rng, figures);
        if (rng() % 4 == 0) SwitchDebugging(catalogue, rng() % 2 == 0, figures);
      }
    });
  }
  go.store(true);
  for (auto& w : workers) w.join();
  // The workers are done, so this is the last call into the plugin before the trace is collected.
  SwitchDebugging(catalogue, false, figures);
  const std::string text = trace.End();

  // Every line whole: the prefix at its start, a known message after it, never two in one.
  std::int64_t lines = 0;
  std::vector<std::string> bad;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a line end is still checked up to the end of the text; start then passes
    // the size and the loop stops.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    ++lines;
    const std::string_view prefix = "QVZ Debug: ";
    if (line.compare(0, prefix.size(), prefix) != 0 || kTraceLines.count(line.substr(prefix.size())) == 0) {
      if (bad.size() < 5) bad.push_back(line);
    }
  }
  EXPECT_TRUE(bad.empty()) << "broken or unknown trace line, e.g. \"" << bad.front() << "\"";
  EXPECT_TRUE(text.empty() || text.back() == '\n') << "last trace line cut off";
  EXPECT_GT(lines, 0) << "the trace was never on";

  std::int64_t raised = 0;
  for (const auto& [key, count] : figures.exceptions) {
    EXPECT_EQ(kExpectedExceptions.count(key), 1u) << "unexpected exception " << key;
    raised += count;
  }
  // Proves that the refusing paths were reached; without it a run that raised nothing would pass
  // unnoticed.
  EXPECT_GT(raised, 0);
  EXPECT_EQ(ledger.errors.load(), 0) << (ledger.firstErrors.empty() ? "" : ledger.firstErrors.front());
  EXPECT_EQ(ledger.created.load(), ledger.released.load()) << "host references left alive";

  std::printf(
      "host %.2f: %d threads, %lld routine calls, %lld instances, %lld Debugging switches, "
      "%lld exceptions, %lld trace lines, %lld references created and released\n",
      GetParam(), threads, static_cast<long long>(figures.calls.load()),
      static_cast<long long>(figures.instances.load()), static_cast<long long>(figures.switches.load()),
      static_cast<long long>(raised), static_cast<long long>(lines), static_cast<long long>(ledger.created.load()));
  // The ledger pointer is cleared after Close, so a host call made while the library unloads still
  // finds a ledger.
  library->Close();
  LiveLedger = nullptr;
}

// An old host takes the REALBuildString path for messages; a current one the encoded build.
INSTANTIATE_TEST_SUITE_P(HostVersions, ConcurrencyStress, ::testing::Values(2011.0, 2020.02),
                         [](const auto& info) { return info.param < 2012.0 ? "Host2011" : "Host2020_02"; });

}  // namespace
