// The host itself: loading and unloading, the calls into the plugin, the instances it makes, and
// what the tests observe.
#include "host/host.h"

#include <span>
#include <utility>
#include <vector>

#include "host/host_state.h"
#include "host/invoke.h"

namespace qvzhost {

namespace detail {

// Load and Attach set this just before the plugin's main routine runs, because the resolver and
// the entry points find their state through it. Unload and the destructor clear it only if it
// still points to their own state, so a host that goes away late can't unset a newer one.
HostState* g_current = nullptr;

namespace {

// The exception classes the plugin raises, then the framework classes its declarations name, as
// plain objects.
constexpr const char* kHostClasses[] = {
    "RuntimeException",
    "OutOfMemoryException",
    "OutOfBoundsException",
    "IllegalCastException",
    "NilObjectException",
    "UnsupportedOperationException",
    "MemoryBlock",
    "FolderItem",
    "Dictionary",
    "Date",
    "DateTime",
};

// Going through IntoPlugin makes nesting matter. From depth 0 the depth goes 0, 1, 0 and whatever
// the routine raised is delivered before this returns; from inside a plugin call it goes 1, 2, 1
// and the exceptions stay pending until the outer call ends.
void RunRoutine(HostState& h, uintptr_t routine, void* self) {
  const Arg arg{ArgKind::Pointer, 0, self};
  h.IntoPlugin([&] { Invoke(routine, ResultKind::Void, std::span(&arg, 1)); });
}

// The constructor routines of `cls` and its superclasses, root first.
void RunConstructors(HostState& h, const ClassInfo* cls, void* self) {
  if (cls == nullptr) return;
  // Recursing before running the class's own routine gives the root-first order: for C under B
  // under A the calls are A, B, C. A raised exception doesn't stop the chain, since it is only
  // recorded and the later routines still run.
  RunConstructors(h, cls->superclass, self);
  if (cls->constructorRoutine != 0) RunRoutine(h, cls->constructorRoutine, self);
}

}  // namespace

void HostState::DeliverExceptions() {
  // The list is moved to a local first because ReleaseObject below can run a plugin destructor
  // routine, which may raise and re-enter this method. The nested run then sees only the new
  // exceptions, and this loop never walks a vector that is growing.
  auto raised = std::move(pendingRaises);
  pendingRaises.clear();
  for (void* p : raised) {
    HostEvent ev;
    ev.kind = HostEvent::Kind::Exception;
    if (ObjectRecord* o = refs.LiveObject(p)) {
      ev.exception.className = o->className;
      for (auto& prop : o->properties) {
        if (EqualsNoCase(prop.name, "Message") && prop.string != nullptr) {
          // The bytes are copied into the event, as the release below may drop the exception
          // object's last reference and its strings with it. A nil message leaves the event's
          // message at its default.
          if (StringRecord* s = refs.LiveString(prop.string)) ev.exception.message = s->bytes;
        }
        if (EqualsNoCase(prop.name, "ErrorNumber")) ev.exception.errorNumber = prop.integer;
      }
    }
    events.push_back(std::move(ev));
    // Taking events doesn't lower this count, so comparing it before and after a call tells
    // whether exceptions were delivered.
    ++delivered;
    // Gives back the reference that came with the pending entry. It follows the push, so an
    // exception raised by a destructor routine lands after this one in the events.
    ReleaseObject(p, "host");
  }
}

void* HostState::MakeObject(std::string_view className) {
  // Host classes are matched exactly, case included, and win over a registered class of the same
  // name. They get no ClassInfo, so no constructor or destructor routines run for them.
  for (const char* name : kHostClasses) {
    if (className == name) return refs.NewObject(className, nullptr, kInstanceHeaderSize);
  }
  if (const ClassInfo* cls = registry.Find(className)) return NewInstance(*cls);
  return nullptr;
}

void* HostState::NewInstance(const ClassInfo& cls) {
  void* p = refs.NewObject(cls.name, &cls, cls.totalSize);
  RunConstructors(*this, &cls, p);
  return p;
}

void HostState::ReleaseObject(void* object, const char* entry) {
  // The teardown below runs only when Release reports true; otherwise the object is left as it is.
  if (!refs.Release(Ledger::Kind::Object, object, entry)) return;
  // The last reference is already gone here, so the lookup can't be the one for live objects.
  ObjectRecord& o = *refs.AnyObject(object);
  for (const ClassInfo* c = o.cls; c != nullptr; c = c->superclass) {
    if (c->destructorRoutine != 0) RunRoutine(*this, c->destructorRoutine, o.memory);
  }
  // Held strings go after the destructor routines, so the properties are still in place while
  // those run. Clearing each pointer keeps the dead record from naming a released string.
  for (auto& prop : o.properties) {
    if (prop.string != nullptr) ReleaseString(prop.string, "host");
    prop.string = nullptr;
  }
}

}  // namespace detail

// Creating a host doesn't make it current; that waits for Load or Attach.
Host::Host(HostOptions options) : impl_(std::make_unique<detail::HostState>()) { impl_->options = std::move(options); }

Host::~Host() {
  Unload();
  if (detail::g_current == impl_.get()) detail::g_current = nullptr;
}

namespace {

// Only a different host that still holds a library or an attached plugin blocks the caller. A
// current host that has since been unloaded doesn't. Both callers check this before changing any
// state, so a refusal leaves them untouched.
void ClaimProcess(const detail::HostState* self) {
  const detail::HostState* current = detail::g_current;
  if (current != nullptr && current != self && (current->library || current->attached))
    throw HostError("another host holds a plugin in this process");
}

}  // namespace

void Host::Load(const std::string& path) {
  if (impl_->library) throw HostError("a plugin is already loaded in this host");
  ClaimProcess(impl_.get());
  std::string error;
  auto library = LoadedLibrary::Open(path, error);
  if (!library) throw HostError(error);
  auto main = reinterpret_cast<PluginMain>(library->Symbol("REALPluginMain"));
  impl_->library = std::move(library);
  // Must come before the main routine, which asks the resolver for entry points while it registers
  // its classes.
  detail::g_current = impl_.get();
  impl_->IntoPlugin([&] { main(&Host::Resolve); });
}

void Host::Attach(PluginMain pluginMain) {
  if (impl_->library || impl_->attached) throw HostError("a plugin is already loaded in this host");
  ClaimProcess(impl_.get());
  impl_->attached = true;
  detail::g_current = impl_.get();
  impl_->IntoPlugin([&] { pluginMain(&Host::Resolve); });
}

void Host::RunInPlugin(const std::function<void()>& body) {
  // The entry points would otherwise work on another host's state, or on none, while the body
  // runs.
  if (detail::g_current != impl_.get()) throw HostError("this host serves no plugin");
  impl_->IntoPlugin([&] { body(); });
}

void Host::HoldTraceCapture() { impl_->capture.Hold(); }

void Host::ReleaseTraceCapture() { impl_->capture.Release(); }

// Repeated calls are harmless: with nothing loaded the result is true. Release instances of plugin
// classes first, because ReleaseObject calls their destructor routines by address inside the
// library. The registry isn't cleared here.
bool Host::Unload() {
  if (impl_->attached) {
    impl_->attached = false;
    if (detail::g_current == impl_.get()) detail::g_current = nullptr;
    return true;
  }
  if (!impl_->library) return true;
  // The host stays current while the library closes, so plugin code that runs during the unload
  // still finds its state. The result is kept before the library object is destroyed.
  const bool gone = impl_->library->Close();
  impl_->library.reset();
  if (detail::g_current == impl_.get()) detail::g_current = nullptr;
  return gone;
}

// Covers libraries only: a host serving an attached plugin gives false.
bool Host::Loaded() const { return impl_->library != nullptr; }
const HostOptions& Host::Options() const { return impl_->options; }

// --- registration ----------------------------------------------------------------

const std::vector<const ClassInfo*>& Host::Classes() const { return impl_->registry.classes; }
const ClassInfo* Host::FindClass(std::string_view name) const { return impl_->registry.Find(name); }
const ClassInfo& Host::Class(std::string_view name) const {
  const ClassInfo* c = impl_->registry.Find(name);
  if (c == nullptr) throw HostError("unknown class " + std::string(name));
  return *c;
}
const std::vector<Refusal>& Host::Refusals() const { return impl_->registry.refusals; }
std::optional<int32_t> Host::ReportedRecordVersion() const { return impl_->registry.reportedVersion; }

// --- instances, strings and objects ------------------------------------------------

void Host::Retain(const Value& v) {
  if (v.kind == Value::Kind::Object) impl_->refs.Retain(Ledger::Kind::Object, v.object);
}
// Unlike Retain, this can run plugin code: dropping the last reference calls the destructor
// routines, and exceptions they raise are delivered as events.
void Host::Release(const Value& v) {
  if (v.kind == Value::Kind::Object) impl_->ReleaseObject(v.object, "host");
}
// Null has three causes: the value isn't an object, the object is no longer live, or it belongs to
// a host class, which has no ClassInfo.
const ClassInfo* Host::ClassOf(const Value& v) const {
  if (v.kind != Value::Kind::Object) return nullptr;
  detail::ObjectRecord* o = impl_->refs.LiveObject(v.object);
  return o != nullptr ? o->cls : nullptr;
}
uint8_t* Host::InstanceMemory(const Value& v) const {
  if (v.kind != Value::Kind::Object) return nullptr;
  detail::ObjectRecord* o = impl_->refs.LiveObject(v.object);
  return o != nullptr ? o->memory : nullptr;
}

void* Host::MakeString(std::string_view bytes, uint32_t encoding) { return impl_->refs.NewString(bytes, encoding); }
void* Host::MakeObject(std::string_view className) { return impl_->MakeObject(className); }
std::optional<std::string> Host::StringBytes(const void* s) const {
  if (detail::StringRecord* r = impl_->refs.LiveString(s)) return r->bytes;
  return std::nullopt;
}
std::optional<uint32_t> Host::StringEncoding(const void* s) const {
  if (detail::StringRecord* r = impl_->refs.LiveString(s)) return r->encoding;
  return std::nullopt;
}
void Host::ReleaseString(void* s) { impl_->ReleaseString(s, "host"); }
std::optional<int64_t> Host::IntegerProperty(const void* object, std::string_view name) const {
  if (detail::ObjectRecord* o = impl_->refs.LiveObject(object)) {
    for (auto& p : o->properties) {
      // A property with the right name but another kind is passed over, not converted.
      if (EqualsNoCase(p.name, name) && p.kind == TypeKind::Integer) return p.integer;
    }
  }
  return std::nullopt;
}
std::optional<std::string> Host::StringProperty(const void* object, std::string_view name) const {
  if (detail::ObjectRecord* o = impl_->refs.LiveObject(object)) {
    for (auto& p : o->properties) {
      // A nil string gives nothing, while a live string of zero bytes gives an empty text, so
      // callers can tell the two apart.
      if (EqualsNoCase(p.name, name) && p.kind == TypeKind::String && p.string != nullptr) {
        if (detail::StringRecord* s = impl_->refs.LiveString(p.string)) return s->bytes;
      }
    }
  }
  return std::nullopt;
}

// --- observations ----------------------------------------------------------------

size_t Host::ResolveCount(std::string_view entry) const {
  auto it = impl_->resolveCounts.find(entry);
  return it == impl_->resolveCounts.end() ? 0 : it->second;
}
const std::vector<void*>& Host::LastByRefSlots() const { return impl_->lastByRef; }
const std::vector<EntryCall>& Host::CallLog() const { return impl_->callLog; }
void Host::ClearCallLog() { impl_->callLog.clear(); }
// Returning the earlier setting lets a caller turn logging off for a while and then put back what
// it found.
bool Host::LogCalls(bool on) { return std::exchange(impl_->logCalls, on); }
const qvzhost::Ledger& Host::Ledger() const { return impl_->refs.Described(); }

std::string Host::ObjectName(const void* object) const { return impl_->refs.Name(Ledger::Kind::Object, object); }

std::vector<std::string> Host::CallNames() const {
  std::vector<std::string> names;
  for (const auto& c : impl_->callLog) names.push_back(c.entry);
  return names;
}

// Trace events stay queued in their order. With trace, exception A, exception B queued, the first
// call gives A and leaves trace, B.
std::optional<RaisedException> Host::TakeException() {
  auto& ev = impl_->events;
  for (auto it = ev.begin(); it != ev.end(); ++it) {
    if (it->kind == HostEvent::Kind::Exception) {
      RaisedException e = std::move(it->exception);
      // Erasing invalidates the iterator, so the exception is moved out beforehand and the loop is
      // left at once.
      ev.erase(it);
      return e;
    }
  }
  return std::nullopt;
}

// Exceptions stay queued in their order, but their position among the trace lines is lost. Use
// TakeEvents where the interleaving matters.
std::vector<std::string> Host::TakeTraceLines() {
  std::vector<std::string> lines;
  std::vector<HostEvent> rest;
  for (auto& e : impl_->events) {
    if (e.kind == HostEvent::Kind::Trace) {
      lines.push_back(std::move(e.line));
    } else {
      rest.push_back(std::move(e));
    }
  }
  impl_->events = std::move(rest);
  return lines;
}

std::vector<HostEvent> Host::TakeEvents() { return std::exchange(impl_->events, {}); }

}  // namespace qvzhost
