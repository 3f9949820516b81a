// The simulator's state behind Host, shared by its units: the entry points, registration,
// marshalling and member calls.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/host.h"
#include "host/library_loader.h"
#include "host/references.h"
#include "host/registration.h"
#include "host/trace_capture.h"

namespace qvzhost::detail {

struct HostState {
  HostOptions options;
  std::unique_ptr<LoadedLibrary> library;
  bool attached = false;  // serving plugin code linked into this process
  std::map<std::string, size_t, std::less<>> resolveCounts;
  TraceCapture capture;
  Registry registry;
  References refs;
  std::vector<HostEvent> events;
  std::vector<EntryCall> callLog;
  std::vector<void*> pendingRaises;  // raised during the call in progress, each with a host reference
  std::vector<void*> lastByRef;      // what the byref slots of the last call held afterwards
  const MethodInfo* lastMethod = nullptr;
  int64_t stringBuilds = 0;
  int64_t delivered = 0;  // exceptions delivered so far
  int pluginDepth = 0;
  bool logCalls = true;  // a probe turns the call log off
  // What an entry point threw (out of memory, say): it never reaches the plugin's frames; the
  // call into the plugin throws it once the plugin has returned.
  std::exception_ptr entryFailure;

  // Logs an entry call; `detail` (arguments and result) is only made when calls are logged.
  template <typename F>
  void Log(const char* entry, F&& detail) {
    if (logCalls) callLog.push_back({entry, detail()});
  }

  // Runs `f` as a call into the plugin: its trace lines are captured, and once the outermost
  // call returns the exceptions it raised are delivered.
  template <typename F>
  void IntoPlugin(F&& f) {
    capture.Begin();
    ++pluginDepth;
    f();
    --pluginDepth;
    for (auto& line : capture.End()) events.push_back({HostEvent::Kind::Trace, std::move(line), {}});
    if (entryFailure) std::rethrow_exception(std::exchange(entryFailure, nullptr));
    if (pluginDepth == 0) DeliverExceptions();
  }
  void DeliverExceptions();

  // An object of a host class or a registered class (whose constructor routines run, root first);
  // null for a class this host does not know.
  void* MakeObject(std::string_view className);
  void* NewInstance(const ClassInfo& cls);
  // Drops one reference; the last runs the destructor routines (the class's first) and releases
  // what the object held.
  void ReleaseObject(void* object, const char* entry);
  void ReleaseString(void* string, const char* entry) { refs.Release(Ledger::Kind::String, string, entry); }
  std::string ObjectName(const void* object) const { return refs.Name(Ledger::Kind::Object, object); }
  std::string StringName(const void* string) const { return refs.Name(Ledger::Kind::String, string); }
};

// The host whose entry points the plugin reaches: the one loaded or attached last.
extern HostState* g_current;

}  // namespace qvzhost::detail
