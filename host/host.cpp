#include "host/host.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>
#include <utility>

#include "host/invoke.h"
#include "host/library_loader.h"
#include "host/record_layout.h"
#include "host/trace_capture.h"

#ifdef _WIN32
#include <malloc.h>  // _aligned_malloc: the Windows C runtime has no aligned_alloc
#endif

namespace qvzhost {

namespace {

#ifdef _WIN32
void* AllocateAligned(size_t bytes) { return _aligned_malloc(bytes, 16); }
void FreeAligned(void* memory) { _aligned_free(memory); }
#else
void* AllocateAligned(size_t bytes) { return std::aligned_alloc(16, bytes); }
void FreeAligned(void* memory) { std::free(memory); }
#endif

constexpr uint64_t kStringMagic = 0x474E495254535651ull;  // "QVSTRING"
constexpr uint64_t kObjectMagic = 0x544345424F5A5651ull;  // "QVZOBJECT"
constexpr uintptr_t kAllOnes = ~uintptr_t{0};

struct StringRec {
  uint64_t magic = kStringMagic;
  size_t ledger = 0;
  std::string bytes;
  uint32_t encoding = kEncodingUTF8;
};

struct ObjectProp {
  std::string name;
  TypeKind kind;
  void* string = nullptr;  // String: a reference held by the object
  int64_t integer = 0;
};

struct ObjectRec {
  size_t ledger = 0;
  std::string className;
  const ClassInfo* cls = nullptr;  // null for host classes
  std::vector<ObjectProp> props;
  uint8_t* memory = nullptr;
  bool dead = false;
};

struct HostClassDef {
  const char* name;
};
// The exception classes the plugin raises, then the framework classes its
// declarations name, as plain objects.
constexpr HostClassDef kHostClasses[] = {
    {"RuntimeException"},
    {"OutOfMemoryException"},
    {"OutOfBoundsException"},
    {"IllegalCastException"},
    {"NilObjectException"},
    {"UnsupportedOperationException"},
    {"MemoryBlock"},
    {"FolderItem"},
    {"Dictionary"},
    {"Date"},
    {"DateTime"},
};

std::string Hex(uint64_t v) {
  char b[24];
  std::snprintf(b, sizeof b, "0x%" PRIX64, v);
  return b;
}

std::string Quote(std::string_view bytes, size_t limit = 80) {
  std::string out = "\"";
  size_t n = 0;
  for (unsigned char c : bytes) {
    if (n++ == limit) {
      out += "...";
      break;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02X", c);
      out += b;
    }
  }
  return out + "\"";
}

int MaxRecordVersion(const std::optional<double>& version) {
  const double v = version.value_or(0.0);
  if (v >= 2013.04) return 13;
  if (v >= 2013.03) return 12;
  if (v >= 2013.0) return 11;
  if (v >= 2012.0) return 10;
  return 9;
}

bool FlagKnown(uint32_t flags, const std::optional<double>& version) {
  // Hosts before 2020.02 know nothing of the 0x300 bits.
  const bool current = version.value_or(0.0) >= 2020.02;
  switch (flags) {
    case 0x4:
    case 0x6:
    case 0x84:
    case 0x26:
      return true;
    case 0x308:
    case 0x30A:
      return current;
    default:
      return false;
  }
}

bool TypeHostServed(TypeKind kind) {
  return kind == TypeKind::Integer || kind == TypeKind::Boolean || kind == TypeKind::Double;
}

}  // namespace

struct Host::Impl {
  HostOptions options;
  std::unique_ptr<LoadedLibrary> library;
  bool attached = false;  // serving plugin code linked into this process
  std::map<std::string, size_t, std::less<>> resolveCounts;
  TraceCapture capture;
  std::deque<ClassInfo> classStore;
  std::vector<const ClassInfo*> classes;
  std::vector<Refusal> refusals;
  std::optional<int32_t> reportedVersion;
  qvzhost::Ledger ledger;
  std::deque<StringRec> strings;
  std::unordered_map<const void*, size_t> stringAt;
  std::deque<ObjectRec> objects;
  std::unordered_map<const void*, size_t> objectAt;
  std::vector<HostEvent> events;
  std::vector<EntryCall> callLog;
  std::vector<void*> pendingRaises;
  std::vector<void*> lastByRef;
  int64_t stringBuilds = 0;
  int64_t delivered = 0;
  int pluginDepth = 0;

  ~Impl() {
    for (auto& o : objects) FreeAligned(o.memory);
  }

  void Log(std::string entry, std::string detail) { callLog.push_back({std::move(entry), std::move(detail)}); }
  void LedgerError(std::string text) { ledger.errors_.push_back(std::move(text)); }

  // --- strings -------------------------------------------------------------
  void* NewString(std::string_view bytes, uint32_t encoding) {
    StringRec& s = strings.emplace_back();
    s.bytes.assign(bytes);
    s.encoding = encoding;
    s.ledger = ledger.entries_.size();
    ledger.entries_.push_back({Ledger::Kind::String, strings.size(), 1, ""});
    ++ledger.created_;
    stringAt[&s] = strings.size() - 1;
    return &s;
  }
  StringRec* LiveString(const void* p) {
    auto it = stringAt.find(p);
    if (it == stringAt.end()) return nullptr;
    StringRec& s = strings[it->second];
    return ledger.entries_[s.ledger].references > 0 ? &s : nullptr;
  }
  std::string StringName(const void* p) {
    if (p == nullptr) return "nil";
    auto it = stringAt.find(p);
    if (it == stringAt.end()) return "unknown string " + Hex(reinterpret_cast<uintptr_t>(p));
    return "s" + std::to_string(it->second + 1);
  }
  // Checks a string reference the plugin hands over; records a ledger error when it is bad.
  StringRec* CheckString(const void* p, const char* entry) {
    if (p == nullptr) return nullptr;
    auto it = stringAt.find(p);
    if (it == stringAt.end()) {
      LedgerError(std::string(entry) + ": not a host string: " + Hex(reinterpret_cast<uintptr_t>(p)));
      return nullptr;
    }
    StringRec& s = strings[it->second];
    if (ledger.entries_[s.ledger].references <= 0) {
      LedgerError(std::string(entry) + ": dead string " + StringName(p));
      return nullptr;
    }
    return &s;
  }
  void RetainString(void* p) {
    if (StringRec* s = LiveString(p)) {
      ++ledger.entries_[s->ledger].references;
      ++ledger.created_;
    }
  }
  void ReleaseString(void* p, const char* entry) {
    if (p == nullptr) {
      LedgerError(std::string(entry) + ": release of nil");
      return;
    }
    auto it = stringAt.find(p);
    if (it == stringAt.end()) {
      LedgerError(std::string(entry) + ": release of an unknown reference " + Hex(reinterpret_cast<uintptr_t>(p)) +
                  (objectAt.count(p) != 0 ? " (an object)" : ""));
      return;
    }
    auto& e = ledger.entries_[strings[it->second].ledger];
    if (e.references <= 0) {
      LedgerError(std::string(entry) + ": release of dead string " + StringName(p));
      return;
    }
    --e.references;
    ++ledger.released_;
  }

  // --- objects -------------------------------------------------------------
  ObjectRec* ObjectOf(const void* p) {
    auto it = objectAt.find(p);
    return it == objectAt.end() ? nullptr : &objects[it->second];
  }
  ObjectRec* LiveObject(const void* p) {
    ObjectRec* o = ObjectOf(p);
    return (o != nullptr && !o->dead) ? o : nullptr;
  }
  std::string ObjectName(const void* p) {
    if (p == nullptr) return "nil";
    auto it = objectAt.find(p);
    if (it == objectAt.end()) return "unknown object " + Hex(reinterpret_cast<uintptr_t>(p));
    return objects[it->second].className + " #" + std::to_string(it->second + 1);
  }
  ObjectRec* CheckObject(const void* p, const char* entry) {
    if (p == nullptr) return nullptr;
    ObjectRec* o = ObjectOf(p);
    if (o == nullptr) {
      LedgerError(std::string(entry) + ": not a host object: " + Hex(reinterpret_cast<uintptr_t>(p)));
      return nullptr;
    }
    if (o->dead) {
      LedgerError(std::string(entry) + ": dead object " + ObjectName(p));
      return nullptr;
    }
    return o;
  }
  void* AllocateObject(std::string_view className, const ClassInfo* cls, int64_t size) {
    const size_t bytes = static_cast<size_t>((size + 15) / 16 * 16);
    auto* memory = static_cast<uint8_t*>(AllocateAligned(bytes));
    std::memset(memory, 0, bytes);
    ObjectRec& o = objects.emplace_back();
    o.className.assign(className);
    o.cls = cls;
    o.memory = memory;
    std::memcpy(memory, &kObjectMagic, 8);
    const uint64_t index = objects.size() - 1;
    std::memcpy(memory + 8, &index, 8);
    o.ledger = ledger.entries_.size();
    ledger.entries_.push_back({Ledger::Kind::Object, objects.size(), 1, ""});
    ++ledger.created_;
    objectAt[memory] = objects.size() - 1;
    if (cls == nullptr) {
      o.props.push_back({"Message", TypeKind::String});
      o.props.push_back({"ErrorNumber", TypeKind::Integer});
    }
    return memory;
  }
  void RetainObject(void* p) {
    if (ObjectRec* o = LiveObject(p)) {
      ++ledger.entries_[o->ledger].references;
      ++ledger.created_;
    }
  }
  void ReleaseObject(void* p, const char* entry) {
    if (p == nullptr) {
      LedgerError(std::string(entry) + ": release of nil");
      return;
    }
    ObjectRec* o = ObjectOf(p);
    if (o == nullptr) {
      LedgerError(std::string(entry) + ": release of an unknown reference " + Hex(reinterpret_cast<uintptr_t>(p)) +
                  (stringAt.count(p) != 0 ? " (a string)" : ""));
      return;
    }
    auto& e = ledger.entries_[o->ledger];
    if (o->dead || e.references <= 0) {
      LedgerError(std::string(entry) + ": release of dead object " + ObjectName(p));
      return;
    }
    --e.references;
    ++ledger.released_;
    if (e.references == 0) Destroy(*o);
  }
  void Destroy(ObjectRec& o) {
    o.dead = true;
    for (const ClassInfo* c = o.cls; c != nullptr; c = c->superclass) {
      if (c->destructorRoutine != 0) {
        const Arg self{ArgKind::Pointer, 0, o.memory};
        IntoPlugin([&] { Invoke(c->destructorRoutine, ResultKind::Void, std::span(&self, 1)); });
      }
    }
    for (auto& prop : o.props) {
      if (prop.string != nullptr) ReleaseString(prop.string, "host");
      prop.string = nullptr;
    }
  }
  void* NewInstance(const ClassInfo& cls) {
    void* p = AllocateObject(cls.name, &cls, cls.totalSize);
    std::vector<const ClassInfo*> chain;
    for (const ClassInfo* c = &cls; c != nullptr; c = c->superclass) chain.insert(chain.begin(), c);
    for (const ClassInfo* c : chain) {
      if (c->constructorRoutine != 0) {
        const Arg self{ArgKind::Pointer, 0, p};
        IntoPlugin([&] { Invoke(c->constructorRoutine, ResultKind::Void, std::span(&self, 1)); });
      }
    }
    return p;
  }

  // --- calls into the plugin ---------------------------------------------------
  template <typename F>
  void IntoPlugin(F&& f) {
    capture.Begin();
    ++pluginDepth;
    f();
    --pluginDepth;
    for (auto& line : capture.End()) events.push_back({HostEvent::Kind::Trace, std::move(line), {}});
    if (pluginDepth == 0) DeliverExceptions();
  }
  void DeliverExceptions() {
    auto raised = std::move(pendingRaises);
    pendingRaises.clear();
    for (void* p : raised) {
      HostEvent ev;
      ev.kind = HostEvent::Kind::Exception;
      if (ObjectRec* o = LiveObject(p)) {
        ev.exception.className = o->className;
        for (auto& prop : o->props) {
          if (EqualsNoCase(prop.name, "Message") && prop.string != nullptr) {
            if (StringRec* s = LiveString(prop.string)) ev.exception.message = s->bytes;
          }
          if (EqualsNoCase(prop.name, "ErrorNumber")) ev.exception.errorNumber = prop.integer;
        }
      }
      events.push_back(std::move(ev));
      ++delivered;
      ReleaseObject(p, "host");
    }
  }

  const ClassInfo* FindClass(std::string_view name) const {
    for (const ClassInfo* c : classes) {
      if (EqualsNoCase(c->name, name)) return c;
    }
    return nullptr;
  }

  // --- registration ---------------------------------------------------------
  void Register(uint8_t* record);
  std::optional<std::string> CheckProperties(ClassInfo& cls, const uint8_t* list, int64_t count, bool shared,
                                             std::string& where);
  std::optional<std::string> CheckMethods(ClassInfo& cls, const uint8_t* list, int64_t count, bool shared,
                                          std::string& where);
  std::optional<std::string> CheckAttributes(std::vector<AttributeInfo>& out, const uint8_t* list, int64_t count,
                                             const std::string& owner, std::string& where);
};

namespace {

Host::Impl* g_current = nullptr;

// --- entry points --------------------------------------------------------------

double EntryGetVersion() {
  Host::Impl* h = g_current;
  if (h == nullptr) return 0.0;
  const double v = h->options.hostVersion.value_or(0.0);
  char b[32];
  std::snprintf(b, sizeof b, "() -> %.2f", v);
  h->Log("REALGetRBVersion", b);
  return v;
}

void EntryRegisterPluginVersion(int32_t version) {
  Host::Impl* h = g_current;
  if (h == nullptr) return;
  h->Log("RegisterPluginVersion", "(" + std::to_string(version) + ")");
  h->reportedVersion = version;
}

void EntryRegisterClass(void* definition) {
  Host::Impl* h = g_current;
  if (h == nullptr) return;
  const char* name =
      definition != nullptr ? record::Text(static_cast<uint8_t*>(definition), record::kClassName) : nullptr;
  const size_t before = h->refusals.size();
  h->Register(static_cast<uint8_t*>(definition));
  h->Log("PluginRegisterClass", std::string("(") + (name != nullptr ? name : "?") + ") -> " +
                                    (h->refusals.size() == before ? "accepted" : "refused"));
}

void* EntryNewInstance(const char* className) {
  Host::Impl* h = g_current;
  if (h == nullptr) return nullptr;
  void* result = nullptr;
  if (className != nullptr && h->options.missingClasses.count(className) == 0) {
    for (const auto& c : kHostClasses) {
      if (std::strcmp(c.name, className) == 0) result = h->AllocateObject(className, nullptr, kInstanceHeaderSize);
    }
    if (result == nullptr) {
      if (const ClassInfo* cls = h->FindClass(className)) result = h->NewInstance(*cls);
    }
  }
  h->Log("PluginNewInstance",
         "(" + (className != nullptr ? Quote(className) : std::string("null")) + ") -> " + h->ObjectName(result));
  return result;
}

ObjectProp* FindProp(ObjectRec* o, const char* name) {
  if (o == nullptr || name == nullptr) return nullptr;
  for (auto& p : o->props) {
    if (EqualsNoCase(p.name, name)) return &p;
  }
  return nullptr;
}

bool EntrySetPropString(void* obj, const char* prop, void* str) {
  Host::Impl* h = g_current;
  if (h == nullptr) return false;
  ObjectRec* o = h->CheckObject(obj, "REALSetPropValueString");
  ObjectProp* p = FindProp(o, prop);
  bool ok =
      p != nullptr && p->kind == TypeKind::String && (str == nullptr || h->CheckString(str, "REALSetPropValueString"));
  if (ok) {
    h->RetainString(str);
    if (p->string != nullptr) h->ReleaseString(p->string, "host");
    p->string = str;
  }
  h->Log("REALSetPropValueString", "(" + h->ObjectName(obj) + ", " + (prop ? Quote(prop) : "null") + ", " +
                                       h->StringName(str) + ") -> " + (ok ? "true" : "false"));
  return ok;
}

bool EntrySetPropInteger(void* obj, const char* prop, int64_t value) {
  Host::Impl* h = g_current;
  if (h == nullptr) return false;
  ObjectRec* o = h->CheckObject(obj, "REALSetPropValueInteger");
  ObjectProp* p = FindProp(o, prop);
  const bool ok = p != nullptr && p->kind == TypeKind::Integer;
  if (ok) p->integer = value;
  h->Log("REALSetPropValueInteger", "(" + h->ObjectName(obj) + ", " + (prop ? Quote(prop) : "null") + ", " +
                                        std::to_string(value) + ") -> " + (ok ? "true" : "false"));
  return ok;
}

void EntryRaise(void* obj) {
  Host::Impl* h = g_current;
  if (h == nullptr) return;
  h->Log("RuntimeRaiseException", "(" + h->ObjectName(obj) + ")");
  if (h->CheckObject(obj, "RuntimeRaiseException") != nullptr) {
    h->RetainObject(obj);
    h->pendingRaises.push_back(obj);
  } else if (obj == nullptr) {
    h->LedgerError("RuntimeRaiseException: nil exception");
  }
}

bool BuildFails(Host::Impl* h) {
  ++h->stringBuilds;
  return h->options.failStringBuildsFrom > 0 && h->stringBuilds >= h->options.failStringBuildsFrom;
}

void* EntryBuildString(const void* bytes, int32_t count) {
  Host::Impl* h = g_current;
  if (h == nullptr) return nullptr;
  void* s = nullptr;
  std::string_view view;
  if (bytes != nullptr && count >= 0) view = {static_cast<const char*>(bytes), static_cast<size_t>(count)};
  if (!BuildFails(h) && (bytes != nullptr || count == 0) && count >= 0) s = h->NewString(view, kEncodingMacRoman);
  h->Log("REALBuildString", "(" + Quote(view) + ", " + std::to_string(count) + ") -> " + h->StringName(s));
  return s;
}

void* EntryBuildStringWithEncoding(const void* bytes, int32_t count, uint32_t encoding) {
  Host::Impl* h = g_current;
  if (h == nullptr) return nullptr;
  void* s = nullptr;
  std::string_view view;
  if (bytes != nullptr && count >= 0) view = {static_cast<const char*>(bytes), static_cast<size_t>(count)};
  if (!BuildFails(h) && (bytes != nullptr || count == 0) && count >= 0) s = h->NewString(view, encoding);
  h->Log("REALBuildStringWithEncoding",
         "(" + Quote(view) + ", " + std::to_string(count) + ", " + EncodingName(encoding) + ") -> " + h->StringName(s));
  return s;
}

void* EntryConvertString(void* str, uint32_t encoding) {
  Host::Impl* h = g_current;
  if (h == nullptr) return nullptr;
  void* result = nullptr;
  if (StringRec* s = h->CheckString(str, "REALConvertString"); s != nullptr && !h->options.failConversions) {
    std::string bytes = s->bytes;  // copy: NewString may grow the store
    const uint32_t from = s->encoding;
    if (auto converted = ConvertText(bytes, from, encoding)) result = h->NewString(*converted, encoding);
  } else if (str == nullptr) {
    h->LedgerError("REALConvertString: nil string");
  }
  h->Log("REALConvertString",
         "(" + h->StringName(str) + ", " + EncodingName(encoding) + ") -> " + h->StringName(result));
  return result;
}

void EntrySetStringEncoding(void* str, uint32_t encoding) {
  Host::Impl* h = g_current;
  if (h == nullptr) return;
  if (StringRec* s = h->CheckString(str, "REALSetStringEncoding")) s->encoding = encoding;
  if (str == nullptr) h->LedgerError("REALSetStringEncoding: nil string");
  h->Log("REALSetStringEncoding", "(" + h->StringName(str) + ", " + EncodingName(encoding) + ")");
}

void EntryUnlockObject(void* obj) {
  Host::Impl* h = g_current;
  if (h == nullptr) return;
  h->Log("REALUnlockObject", "(" + h->ObjectName(obj) + ")");
  h->ReleaseObject(obj, "REALUnlockObject");
}

void EntryUnlockString(void* str) {
  Host::Impl* h = g_current;
  if (h == nullptr) return;
  h->Log("REALUnlockString", "(" + h->StringName(str) + ")");
  h->ReleaseString(str, "REALUnlockString");
}

struct EntryPoint {
  const char* name;
  void* address;
};

template <typename F>
void* Address(F* f) {
  return reinterpret_cast<void*>(f);
}

const EntryPoint kEntries[] = {
    {"REALGetRBVersion", Address(&EntryGetVersion)},
    {"RegisterPluginVersion", Address(&EntryRegisterPluginVersion)},
    {"PluginRegisterClass", Address(&EntryRegisterClass)},
    {"PluginNewInstance", Address(&EntryNewInstance)},
    {"REALSetPropValueString", Address(&EntrySetPropString)},
    {"REALSetPropValueInteger", Address(&EntrySetPropInteger)},
    {"RuntimeRaiseException", Address(&EntryRaise)},
    {"REALBuildString", Address(&EntryBuildString)},
    {"REALBuildStringWithEncoding", Address(&EntryBuildStringWithEncoding)},
    {"REALConvertString", Address(&EntryConvertString)},
    {"REALSetStringEncoding", Address(&EntrySetStringEncoding)},
    {"REALUnlockObject", Address(&EntryUnlockObject)},
    {"REALUnlockString", Address(&EntryUnlockString)},
};

}  // namespace

void* Host::Resolve(const char* name) {
  Impl* h = g_current;
  if (h == nullptr || name == nullptr) return nullptr;
  ++h->resolveCounts[name];
  if (h->options.missingEntries.count(name) != 0) return nullptr;
  if (!h->options.hostVersion && std::strcmp(name, "REALGetRBVersion") == 0) return nullptr;
  for (const auto& e : kEntries) {
    if (std::strcmp(e.name, name) == 0) return e.address;
  }
  return nullptr;
}

// --- registration --------------------------------------------------------------

std::optional<std::string> Host::Impl::CheckAttributes(std::vector<AttributeInfo>& out, const uint8_t* list,
                                                       int64_t count, const std::string& owner, std::string& where) {
  if (count > 0 && list == nullptr) {
    where = owner;
    return "attributeCount " + std::to_string(count) + " with a null attributeList";
  }
  for (int64_t i = 0; list != nullptr && i < count; ++i) {
    const uint8_t* a = list + i * record::kAttributeSize;
    where = owner + (owner.empty() ? "" : " ") + "attribute " + std::to_string(i);
    const char* name = record::Text(a, 0);
    const char* value = record::Text(a, 8);
    if (name == nullptr || !IsIdentifier(name)) return "attribute name missing or not a name";
    if (value == nullptr) return "attribute value is null";
    if (auto bad = record::NotAscii(value)) return *bad;
    out.push_back({name, value});
  }
  return std::nullopt;
}

std::optional<std::string> Host::Impl::CheckProperties(ClassInfo& cls, const uint8_t* list, int64_t count, bool shared,
                                                       std::string& where) {
  const char* kind = shared ? "shared property" : "property";
  if (count > 0 && list == nullptr) {
    where = std::string(kind) + " list";
    return std::string(shared ? "sharedPropertyCount " : "propertyCount ") + std::to_string(count) +
           " with a null list";
  }
  for (int64_t i = 0; list != nullptr && i < count; ++i) {
    const uint8_t* p = list + i * record::kPropertySize;
    PropertyInfo info;
    info.record = p;
    info.shared = shared;
    const char* name = record::Text(p, record::kPropName);
    where = std::string(kind) + " " + std::to_string(i) + (name != nullptr ? std::string(" ") + name : "");
    if (name == nullptr || !IsIdentifier(name)) return "propertyName missing or not a name";
    info.name = name;
    if (record::U64(p, 0) != 0 || record::U64(p, 56) != 0 || record::U64(p, 64) != 0 || record::U64(p, 72) != 0)
      return "reserved slot not 0";
    const char* type = record::Text(p, record::kPropType);
    if (type == nullptr) return "typeName is null";
    auto parsed = ParseTypeName(type);
    if (!parsed) return "typeName \"" + std::string(type) + "\": " + parsed.error;
    info.type = *parsed.value;
    info.flags = record::U32(p, record::kPropFlags);
    if (!FlagKnown(info.flags, options.hostVersion)) return "unknown propertyFlags " + Hex(info.flags);
    info.getter = record::U64(p, record::kPropGetter);
    info.setter = record::U64(p, record::kPropSetter);
    info.fieldOffset = record::I64(p, record::kPropFieldOffset);
    if (info.getter == 0) return "no getterRoutine";
    if (info.HostGetter() || info.HostSetter()) {
      if (shared) return "all-ones accessor on a shared property";
      if (!TypeHostServed(info.type.kind)) return "all-ones accessor for type " + info.type.name;
      if (info.fieldOffset < 0 || info.fieldOffset % 8 != 0 || info.fieldOffset + 8 > cls.instanceSize)
        return "fieldOffset " + std::to_string(info.fieldOffset) + " outside the class's InstanceData of " +
               std::to_string(cls.instanceSize) + " bytes";
    }
    const int64_t ac = record::I64(p, record::kPropAttributeCount);
    const uint8_t* al = record::Ptr(p, record::kPropAttributeList);
    const std::string owner = where;
    if (auto fault = CheckAttributes(info.attributes, al, ac, owner, where)) return fault;
    for (const auto& other : shared ? cls.sharedProperties : cls.properties) {
      if (EqualsNoCase(other.name, info.name)) return "duplicate property";
    }
    (shared ? cls.sharedProperties : cls.properties).push_back(std::move(info));
  }
  return std::nullopt;
}

namespace {
std::string Signature(const Declaration& d) {
  std::string s;
  for (char c : d.name) s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  s += '(';
  for (const auto& p : d.parameters) {
    for (char c : p.type.name) s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    s += p.byRef ? "&," : ",";
  }
  return s + ')';
}
}  // namespace

std::optional<std::string> Host::Impl::CheckMethods(ClassInfo& cls, const uint8_t* list, int64_t count, bool shared,
                                                    std::string& where) {
  const char* kind = shared ? "shared method" : "method";
  if (count > 0 && list == nullptr) {
    where = std::string(kind) + " list";
    return std::string(shared ? "sharedMethodCount " : "methodCount ") + std::to_string(count) + " with a null list";
  }
  for (int64_t i = 0; list != nullptr && i < count; ++i) {
    const uint8_t* m = list + i * record::kMethodSize;
    MethodInfo info;
    info.record = m;
    info.shared = shared;
    const char* text = record::Text(m, record::kMethodDeclaration);
    where = std::string(kind) + " " + std::to_string(i) + (text != nullptr ? " " + Quote(text) : "");
    if (text == nullptr) return "declaration is null";
    if (auto bad = record::NotAscii(text)) return *bad;
    info.text = text;
    auto parsed = ParseDeclaration(text);
    if (!parsed) return "declaration does not parse: " + parsed.error;
    info.declaration = *parsed.value;
    if (record::U64(m, 32) != 0 || record::U64(m, 40) != 0) return "reserved slot not 0";
    info.routine = record::U64(m, record::kMethodRoutine);
    info.assignRoutine = record::U64(m, record::kMethodAssign);
    info.flags = record::U32(m, record::kMethodFlags);
    if (info.routine == 0) return "routine is null";
    if (info.routine == kAllOnes || info.assignRoutine == kAllOnes) return "all-ones routine on a method";
    if (!FlagKnown(info.flags, options.hostVersion)) return "unknown methodFlags " + Hex(info.flags);
    if (info.IsConstructor()) {
      if (shared) return "a shared Constructor";
      if (info.declaration.result) return "a Constructor with a result type";
    }
    if (info.assignRoutine != 0 && (!info.declaration.result || !info.declaration.parameters.empty()))
      return "assignRoutine on a method that is not a parameterless function";
    if (info.declaration.parameters.size() + (shared ? 0 : 1) > kMaxInvokeArgs)
      return "more parameters than this host passes";
    for (const auto& other : shared ? cls.sharedMethods : cls.methods) {
      if (Signature(other.declaration) == Signature(info.declaration)) return "duplicate overload";
    }
    (shared ? cls.sharedMethods : cls.methods).push_back(std::move(info));
  }
  return std::nullopt;
}

void Host::Impl::Register(uint8_t* r) {
  ClassInfo cls;
  std::string where = "ClassDefinition";
  auto refuse = [&](const std::string& fault) {
    refusals.push_back({cls.name.empty() ? "?" : cls.name, where, fault});
  };
  if (r == nullptr) {
    refuse("null ClassDefinition");
    return;
  }
  cls.record = r;
  const char* name = record::Text(r, record::kClassName);
  if (name == nullptr || !IsIdentifier(name)) {
    refuse("className missing or not a name");
    return;
  }
  cls.name = name;
  cls.recordVersion = record::U32(r, record::kRecordVersion);
  const int maxVersion = MaxRecordVersion(options.hostVersion);
  if (cls.recordVersion < 9 || cls.recordVersion > 13) {
    refuse("recordVersion " + std::to_string(cls.recordVersion) + " outside 9..13");
    return;
  }
  if (static_cast<int>(cls.recordVersion) > maxVersion) {
    refuse("recordVersion " + std::to_string(cls.recordVersion) + " is newer than this host reads (" +
           std::to_string(maxVersion) + ")");
    return;
  }
  if (reportedVersion && static_cast<int32_t>(cls.recordVersion) != *reportedVersion) {
    refuse("recordVersion " + std::to_string(cls.recordVersion) + " differs from the reported plugin version " +
           std::to_string(*reportedVersion));
    return;
  }
  if (FindClass(cls.name) != nullptr) {
    refuse("class already registered");
    return;
  }
  if (const char* super = record::Text(r, record::kSuperclassName)) {
    cls.superclassName = super;
    cls.superclass = FindClass(super);
    if (cls.superclass == nullptr) {
      refuse("superclass " + cls.superclassName + " is not registered");
      return;
    }
  }
  cls.instanceSize = record::I64(r, record::kInstanceSize);
  if (cls.instanceSize < 0 || cls.instanceSize % 16 != 0) {
    refuse("instanceSize " + std::to_string(cls.instanceSize) + " is not a multiple of 16");
    return;
  }
  for (size_t off : {104, 112, 120, 200, 208, 216, 224}) {
    if (record::U64(r, off) != 0) {
      refuse("reserved slot at offset " + std::to_string(off) + " not 0");
      return;
    }
  }
  cls.flags = record::U32(r, record::kClassFlags);
  if (!FlagKnown(cls.flags, options.hostVersion)) {
    refuse("unknown classFlags " + Hex(cls.flags));
    return;
  }
  cls.constructorRoutine = record::U64(r, record::kConstructor);
  cls.destructorRoutine = record::U64(r, record::kDestructor);
  if (cls.constructorRoutine == kAllOnes || cls.destructorRoutine == kAllOnes) {
    refuse("all-ones class constructor or destructor");
    return;
  }
  cls.instanceOffset =
      cls.superclass != nullptr ? cls.superclass->instanceOffset + cls.superclass->instanceSize : kInstanceHeaderSize;
  cls.totalSize = cls.instanceOffset + cls.instanceSize;

  if (auto f = CheckProperties(cls, record::Ptr(r, record::kPropertyList), record::I64(r, record::kPropertyCount),
                               false, where)) {
    refuse(*f);
    return;
  }
  if (auto f =
          CheckMethods(cls, record::Ptr(r, record::kMethodList), record::I64(r, record::kMethodCount), false, where)) {
    refuse(*f);
    return;
  }
  const uint8_t* events = record::Ptr(r, record::kEventList);
  const int64_t eventCount = record::I64(r, record::kEventCount);
  if (eventCount > 0 && events == nullptr) {
    where = "event list";
    refuse("eventCount " + std::to_string(eventCount) + " with a null list");
    return;
  }
  for (int64_t i = 0; events != nullptr && i < eventCount; ++i) {
    const uint8_t* e = events + i * record::kEventSize;
    const char* text = record::Text(e, 0);
    where = "event " + std::to_string(i) + (text != nullptr ? " " + Quote(text) : "");
    if (text == nullptr) return refuse("declaration is null");
    if (record::U64(e, 8) != 0 || record::U64(e, 16) != 0 || record::U64(e, 24) != 0)
      return refuse("reserved slot not 0");
    auto parsed = ParseDeclaration(text);
    if (!parsed) return refuse("declaration does not parse: " + parsed.error);
    cls.events.push_back({text, *parsed.value});
  }
  const uint8_t* constants = record::Ptr(r, record::kConstantList);
  const int64_t constantCount = record::I64(r, record::kConstantCount);
  if (constantCount > 0 && constants == nullptr) {
    where = "constant list";
    return refuse("constantCount " + std::to_string(constantCount) + " with a null list");
  }
  for (int64_t i = 0; constants != nullptr && i < constantCount; ++i) {
    const uint8_t* c = constants + i * record::kConstantSize;
    const char* text = record::Text(c, 0);
    where = "constant " + std::to_string(i) + (text != nullptr ? " " + Quote(text) : "");
    if (text == nullptr) return refuse("declaration is null");
    for (size_t off = 8; off < record::kConstantSize; off += 8) {
      if (record::U64(c, off) != 0) return refuse("reserved slot not 0");
    }
    auto parsed = ParseConstant(text);
    if (!parsed) return refuse("declaration does not parse: " + parsed.error);
    cls.constants.push_back({text, *parsed.value});
  }
  if (auto f = CheckAttributes(cls.attributes, record::Ptr(r, record::kAttributeList),
                               record::I64(r, record::kAttributeCount), "", where)) {
    return refuse(*f);
  }
  if (auto f = CheckProperties(cls, record::Ptr(r, record::kSharedPropertyList),
                               record::I64(r, record::kSharedPropertyCount), true, where)) {
    return refuse(*f);
  }
  if (auto f = CheckMethods(cls, record::Ptr(r, record::kSharedMethodList), record::I64(r, record::kSharedMethodCount),
                            true, where)) {
    return refuse(*f);
  }
  const uint64_t offset = static_cast<uint64_t>(cls.instanceOffset);
  std::memcpy(r + record::kInstanceOffset, &offset, 8);
  classStore.push_back(std::move(cls));
  classes.push_back(&classStore.back());
}

// --- Ledger --------------------------------------------------------------------

std::vector<Ledger::Alive> Ledger::AliveRefs() const {
  std::vector<Alive> out;
  for (const auto& e : entries_) {
    if (e.references > 0) out.push_back({e.kind, e.description, e.references});
  }
  return out;
}

size_t Ledger::AliveCount() const {
  size_t n = 0;
  for (const auto& e : entries_) n += e.references > 0 ? 1 : 0;
  return n;
}

std::string Ledger::Summary() const {
  std::string s = std::to_string(created_) + " references created, " + std::to_string(released_) + " released, " +
                  std::to_string(AliveCount()) + " alive, " + std::to_string(errors_.size()) + " errors";
  for (const auto& a : AliveRefs()) s += "\n  alive: " + a.description + " (" + std::to_string(a.references) + ")";
  for (const auto& e : errors_) s += "\n  error: " + e;
  return s;
}

// --- Host ------------------------------------------------------------------------

Host::Host(HostOptions options) : impl_(std::make_unique<Impl>()) { impl_->options = std::move(options); }

Host::~Host() {
  Unload();
  if (g_current == impl_.get()) g_current = nullptr;
}

void Host::Load(const std::string& path) {
  if (impl_->library) throw HostError("a plugin is already loaded in this host");
  if (g_current != nullptr && g_current != impl_.get() && (g_current->library || g_current->attached))
    throw HostError("another host holds a plugin in this process");
  std::string error;
  auto library = LoadedLibrary::Open(path, error);
  if (!library) throw HostError(error);
  auto main = reinterpret_cast<PluginMain>(library->Symbol("REALPluginMain"));
  impl_->library = std::move(library);
  g_current = impl_.get();
  impl_->IntoPlugin([&] { main(&Host::Resolve); });
}

void Host::Attach(PluginMain pluginMain) {
  if (impl_->library || impl_->attached) throw HostError("a plugin is already loaded in this host");
  if (g_current != nullptr && g_current != impl_.get() && (g_current->library || g_current->attached))
    throw HostError("another host holds a plugin in this process");
  impl_->attached = true;
  g_current = impl_.get();
  impl_->IntoPlugin([&] { pluginMain(&Host::Resolve); });
}

void Host::RunInPlugin(const std::function<void()>& body) {
  if (g_current != impl_.get()) throw HostError("this host serves no plugin");
  impl_->IntoPlugin([&] { body(); });
}

size_t Host::ResolveCount(std::string_view entry) const {
  auto it = impl_->resolveCounts.find(entry);
  return it == impl_->resolveCounts.end() ? 0 : it->second;
}

bool Host::Unload() {
  if (impl_->attached) {
    impl_->attached = false;
    if (g_current == impl_.get()) g_current = nullptr;
    return true;
  }
  if (!impl_->library) return true;
  const bool gone = impl_->library->Close();
  impl_->library.reset();
  if (g_current == impl_.get()) g_current = nullptr;
  return gone;
}

bool Host::Loaded() const { return impl_->library != nullptr; }
const HostOptions& Host::Options() const { return impl_->options; }
const std::vector<const ClassInfo*>& Host::Classes() const { return impl_->classes; }
const ClassInfo* Host::FindClass(std::string_view name) const { return impl_->FindClass(name); }
const ClassInfo& Host::Class(std::string_view name) const {
  const ClassInfo* c = impl_->FindClass(name);
  if (c == nullptr) throw HostError("unknown class " + std::string(name));
  return *c;
}
const std::vector<Refusal>& Host::Refusals() const { return impl_->refusals; }
std::optional<int32_t> Host::ReportedRecordVersion() const { return impl_->reportedVersion; }
const std::vector<void*>& Host::LastByRefSlots() const { return impl_->lastByRef; }
const std::vector<EntryCall>& Host::CallLog() const { return impl_->callLog; }
void Host::ClearCallLog() { impl_->callLog.clear(); }
const qvzhost::Ledger& Host::Ledger() const {
  for (auto& s : impl_->strings) {
    impl_->ledger.entries_[s.ledger].description =
        "String " + impl_->StringName(&s) + " " + Quote(s.bytes, 40) + " (" + EncodingName(s.encoding) + ")";
  }
  for (auto& o : impl_->objects) impl_->ledger.entries_[o.ledger].description = impl_->ObjectName(o.memory);
  return impl_->ledger;
}

std::vector<std::string> Host::CallNames() const {
  std::vector<std::string> names;
  for (const auto& c : impl_->callLog) names.push_back(c.entry);
  return names;
}

std::optional<RaisedException> Host::TakeException() {
  auto& ev = impl_->events;
  for (auto it = ev.begin(); it != ev.end(); ++it) {
    if (it->kind == HostEvent::Kind::Exception) {
      RaisedException e = std::move(it->exception);
      ev.erase(it);
      return e;
    }
  }
  return std::nullopt;
}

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

void* Host::MakeString(std::string_view bytes, uint32_t encoding) { return impl_->NewString(bytes, encoding); }
void* Host::MakeObject(std::string_view className) {
  for (const auto& c : kHostClasses) {
    if (className == c.name) return impl_->AllocateObject(className, nullptr, kInstanceHeaderSize);
  }
  if (const ClassInfo* cls = impl_->FindClass(className)) return impl_->NewInstance(*cls);
  return nullptr;
}
std::optional<std::string> Host::StringBytes(const void* s) const {
  if (StringRec* r = impl_->LiveString(s)) return r->bytes;
  return std::nullopt;
}
std::optional<uint32_t> Host::StringEncoding(const void* s) const {
  if (StringRec* r = impl_->LiveString(s)) return r->encoding;
  return std::nullopt;
}
void Host::ReleaseString(void* s) { impl_->ReleaseString(s, "host"); }
std::optional<int64_t> Host::IntegerProperty(const void* object, std::string_view name) const {
  if (ObjectRec* o = impl_->LiveObject(object)) {
    for (auto& p : o->props) {
      if (EqualsNoCase(p.name, name) && p.kind == TypeKind::Integer) return p.integer;
    }
  }
  return std::nullopt;
}
std::optional<std::string> Host::StringProperty(const void* object, std::string_view name) const {
  if (ObjectRec* o = impl_->LiveObject(object)) {
    for (auto& p : o->props) {
      if (EqualsNoCase(p.name, name) && p.kind == TypeKind::String && p.string != nullptr) {
        if (StringRec* s = impl_->LiveString(p.string)) return s->bytes;
      }
    }
  }
  return std::nullopt;
}

void Host::Retain(const Value& v) {
  if (v.kind == Value::Kind::Object) impl_->RetainObject(v.object);
}
void Host::Release(const Value& v) {
  if (v.kind == Value::Kind::Object) impl_->ReleaseObject(v.object, "host");
}
const ClassInfo* Host::ClassOf(const Value& v) const {
  if (v.kind != Value::Kind::Object) return nullptr;
  ObjectRec* o = impl_->LiveObject(v.object);
  return o != nullptr ? o->cls : nullptr;
}
uint8_t* Host::InstanceMemory(const Value& v) const {
  if (v.kind != Value::Kind::Object) return nullptr;
  ObjectRec* o = impl_->LiveObject(v.object);
  return o != nullptr ? o->memory : nullptr;
}

bool ClassInfo::IsA(std::string_view className) const {
  for (const ClassInfo* c = this; c != nullptr; c = c->superclass) {
    if (EqualsNoCase(c->name, className)) return true;
  }
  return false;
}

// --- generic calls -----------------------------------------------------------------

namespace {

std::string KindName(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Nil:
      return "nil";
    case Value::Kind::Integer:
      return "Integer";
    case Value::Kind::Double:
      return "Double";
    case Value::Kind::Boolean:
      return "Boolean";
    case Value::Kind::String:
      return "String";
    case Value::Kind::Object:
      return "object";
  }
  return "?";
}

Value FromLiteral(const Literal& l) {
  switch (l.kind) {
    case Literal::Kind::Nil:
      return Value::Nil();
    case Literal::Kind::Integer:
      return Value::Integer(l.integer);
    case Literal::Kind::Double:
      return Value::Double(l.real);
    case Literal::Kind::Boolean:
      return Value::Boolean(l.boolean);
    case Literal::Kind::String:
      return Value::String(l.text);
  }
  return {};
}

ResultKind ResultOf(const std::optional<TypeRef>& t) {
  if (!t) return ResultKind::Void;
  switch (t->kind) {
    case TypeKind::Integer:
      return ResultKind::Int64;
    case TypeKind::Double:
      return ResultKind::Double;
    case TypeKind::Boolean:
      return ResultKind::Bool;
    default:
      return ResultKind::Pointer;
  }
}

}  // namespace

// References the host made for one call, released afterwards.
struct CallTemps {
  std::vector<void*> strings, objects;
  std::deque<uintptr_t> slots;
  std::vector<std::pair<uintptr_t*, TypeKind>> byRef;
};

namespace {

bool Accepts(Host::Impl& h, const TypeRef& type, const Value& v, const ClassInfo** objectClass = nullptr) {
  switch (type.kind) {
    case TypeKind::Integer:
      return v.kind == Value::Kind::Integer;
    case TypeKind::Double:
      return v.kind == Value::Kind::Integer || v.kind == Value::Kind::Double;
    case TypeKind::Boolean:
      return v.kind == Value::Kind::Boolean;
    case TypeKind::String:
      return v.kind == Value::Kind::String || v.kind == Value::Kind::Nil;
    case TypeKind::Object: {
      if (v.kind == Value::Kind::Nil) return true;
      if (v.kind != Value::Kind::Object) return false;
      ObjectRec* o = h.LiveObject(v.object);
      if (o == nullptr) return false;
      if (objectClass != nullptr) *objectClass = o->cls;
      const ClassInfo* declared = h.FindClass(type.name);
      if (declared == nullptr) return true;  // a class this host does not register: any object
      return o->cls != nullptr && o->cls->IsA(declared->name);
    }
  }
  return false;
}

Arg ToArg(Host::Impl& h, const TypeRef& type, const Value& v, CallTemps& temps) {
  Arg a;
  switch (type.kind) {
    case TypeKind::Integer:
      a.kind = ArgKind::Int64, a.integer = v.integer;
      break;
    case TypeKind::Double:
      a.kind = ArgKind::Double, a.real = v.kind == Value::Kind::Integer ? static_cast<double>(v.integer) : v.real;
      break;
    case TypeKind::Boolean:
      a.kind = ArgKind::Bool, a.boolean = v.boolean;
      break;
    case TypeKind::String:
      a.kind = ArgKind::Pointer;
      if (v.kind == Value::Kind::String) {
        a.pointer = h.NewString(v.text, v.encoding);
        temps.strings.push_back(a.pointer);
      }
      break;
    case TypeKind::Object:
      a.kind = ArgKind::Pointer;
      if (v.kind == Value::Kind::Object) {
        h.RetainObject(v.object);
        a.pointer = v.object;
        temps.objects.push_back(v.object);
      }
      break;
  }
  return a;
}

void ReleaseTemps(Host::Impl& h, CallTemps& temps) {
  h.lastByRef.clear();
  for (auto& [slot, kind] : temps.byRef) {
    h.lastByRef.push_back(reinterpret_cast<void*>(*slot));
    if (*slot == 0) continue;
    if (kind == TypeKind::String) h.ReleaseString(reinterpret_cast<void*>(*slot), "host (byref slot)");
    if (kind == TypeKind::Object) h.ReleaseObject(reinterpret_cast<void*>(*slot), "host (byref slot)");
  }
  for (void* s : temps.strings) h.ReleaseString(s, "host");
  for (void* o : temps.objects) h.ReleaseObject(o, "host");
}

std::string MemberName(const ClassInfo* cls, const std::string& member) {
  return (cls != nullptr ? cls->name + "." : std::string()) + member;
}

// Builds the arguments of a declaration; throws HostError for a wrong count or type.
void BuildArgs(Host::Impl& h, const Declaration& d, const std::string& what, const std::vector<Value>& args,
               std::vector<Arg>& out, CallTemps& temps) {
  if (args.size() > d.parameters.size())
    throw HostError(what + " takes " + std::to_string(d.parameters.size()) + " arguments, " +
                    std::to_string(args.size()) + " given");
  if (args.size() < d.RequiredCount())
    throw HostError(what + " needs " + std::to_string(d.RequiredCount()) + " arguments, " +
                    std::to_string(args.size()) + " given");
  for (size_t i = 0; i < d.parameters.size(); ++i) {
    const Parameter& p = d.parameters[i];
    const Value v = i < args.size() ? args[i] : FromLiteral(*p.defaultValue);
    if (!Accepts(h, p.type, v))
      throw HostError("argument " + std::to_string(i + 1) + " (" + p.name + ") of " + what + ": expected " +
                      p.type.name + ", got " + KindName(v));
    if (p.byRef) {
      Arg inner = ToArg(h, p.type, v, temps);
      uintptr_t slotValue = 0;
      switch (inner.kind) {
        case ArgKind::Int64:
          slotValue = static_cast<uintptr_t>(inner.integer);
          break;
        case ArgKind::Double:
          std::memcpy(&slotValue, &inner.real, 8);
          break;
        case ArgKind::Bool:
          slotValue = inner.boolean ? 1 : 0;
          break;
        case ArgKind::Pointer:
          slotValue = reinterpret_cast<uintptr_t>(inner.pointer);
          break;
      }
      // The slot holds the reference; it is not released with the other temporaries.
      if (inner.kind == ArgKind::Pointer && inner.pointer != nullptr) {
        if (p.type.kind == TypeKind::String) temps.strings.pop_back();
        if (p.type.kind == TypeKind::Object) temps.objects.pop_back();
      }
      uintptr_t& slot = temps.slots.emplace_back(slotValue);
      temps.byRef.push_back({&slot, p.type.kind});
      Arg a;
      a.kind = ArgKind::Pointer;
      a.pointer = &slot;
      out.push_back(a);
    } else {
      out.push_back(ToArg(h, p.type, v, temps));
    }
  }
}

Value FromResult(Host::Impl& h, const std::optional<TypeRef>& type, const RawResult& r) {
  Value v;
  if (!type) return v;
  v.typeName = type->name;
  switch (type->kind) {
    case TypeKind::Integer:
      v.kind = Value::Kind::Integer, v.integer = r.integer;
      break;
    case TypeKind::Double:
      v.kind = Value::Kind::Double, v.real = r.real;
      break;
    case TypeKind::Boolean:
      v.kind = Value::Kind::Boolean, v.boolean = r.boolean;
      break;
    case TypeKind::String:
      if (r.pointer != nullptr) {
        if (StringRec* s = h.CheckString(r.pointer, "result")) {
          v.kind = Value::Kind::String;
          v.text = s->bytes;
          v.encoding = s->encoding;
          h.ReleaseString(r.pointer, "host (result)");
        }
      }
      break;
    case TypeKind::Object:
      if (r.pointer != nullptr && h.CheckObject(r.pointer, "result") != nullptr) {
        v.kind = Value::Kind::Object;
        v.object = r.pointer;
      }
      break;
  }
  return v;
}

ObjectRec& Instance(Host::Impl& h, const Value& self, const std::string& what) {
  ObjectRec* o = self.kind == Value::Kind::Object ? h.LiveObject(self.object) : nullptr;
  if (o == nullptr || o->cls == nullptr) {
    if (self.kind == Value::Kind::Nil) throw HostError(what + " on nil");
    throw HostError(what + " needs an instance of a registered class");
  }
  return *o;
}

Value Run(Host::Impl& h, uintptr_t routine, const std::optional<TypeRef>& result, std::vector<Arg>& args,
          CallTemps& temps) {
  RawResult raw;
  h.IntoPlugin([&] { raw = Invoke(routine, ResultOf(result), args); });
  Value v = FromResult(h, result, raw);
  ReleaseTemps(h, temps);
  return v;
}

// The overload of `name` in the class chain that accepts `args`.
const MethodInfo* Choose(Host::Impl& h, const ClassInfo* cls, std::string_view name, const std::vector<Value>& args,
                         bool shared, bool& nameFound) {
  for (const ClassInfo* c = cls; c != nullptr; c = c->superclass) {
    const MethodInfo* best = nullptr;
    for (const auto& m : shared ? c->sharedMethods : c->methods) {
      if (!EqualsNoCase(m.declaration.name, name)) continue;
      nameFound = true;
      if (args.size() > m.declaration.parameters.size() || args.size() < m.declaration.RequiredCount()) continue;
      bool ok = true;
      for (size_t i = 0; i < args.size() && ok; ++i) ok = Accepts(h, m.declaration.parameters[i].type, args[i]);
      if (!ok) continue;
      if (best == nullptr ||
          (m.declaration.parameters.size() == args.size() && best->declaration.parameters.size() != args.size()))
        best = &m;
    }
    if (best != nullptr) return best;
    if (nameFound && EqualsNoCase(name, "Constructor")) return nullptr;  // constructors are not inherited past one
  }
  return nullptr;
}

const PropertyInfo* FindProperty(const ClassInfo* cls, std::string_view name, bool shared, const ClassInfo** owner) {
  for (const ClassInfo* c = cls; c != nullptr; c = c->superclass) {
    for (const auto& p : shared ? c->sharedProperties : c->properties) {
      if (EqualsNoCase(p.name, name)) {
        *owner = c;
        return &p;
      }
    }
  }
  return nullptr;
}

std::string ArgKinds(const std::vector<Value>& args) {
  std::string s = "(";
  for (size_t i = 0; i < args.size(); ++i) s += (i ? ", " : "") + KindName(args[i]);
  return s + ")";
}

}  // namespace

Value Host::CallMethod(const MethodInfo& m, const Value& self, std::vector<Value> args) {
  Impl& h = *impl_;
  std::vector<Arg> raw;
  CallTemps temps;
  const std::string what = m.text;
  if (!m.shared) {
    ObjectRec& o = Instance(h, self, what);
    Arg a;
    a.kind = ArgKind::Pointer;
    a.pointer = o.memory;
    raw.push_back(a);
  }
  try {
    BuildArgs(h, m.declaration, what, args, raw, temps);
  } catch (...) {
    ReleaseTemps(h, temps);
    throw;
  }
  return Run(h, m.routine, m.declaration.result, raw, temps);
}

Value Host::NewBare(std::string_view className) {
  const ClassInfo& cls = Class(className);
  Value v = Value::Object(impl_->NewInstance(cls));
  v.typeName = cls.name;
  return v;
}

Value Host::NewUsing(const ClassInfo& cls, const MethodInfo& ctor, std::vector<Value> args) {
  const int64_t before = impl_->delivered;
  Value v = Value::Object(impl_->NewInstance(cls));
  v.typeName = cls.name;
  try {
    CallMethod(ctor, v, std::move(args));
  } catch (...) {
    Release(v);
    throw;
  }
  if (impl_->delivered != before) {
    Release(v);
    Value nil;
    nil.typeName = cls.name;
    return nil;
  }
  return v;
}

Value Host::New(std::string_view className, std::vector<Value> args) {
  const ClassInfo& cls = Class(className);
  bool named = false;
  const MethodInfo* ctor = Choose(*impl_, &cls, "Constructor", args, false, named);
  if (ctor == nullptr) {
    if (args.empty() && !named) return NewBare(className);
    throw HostError("no Constructor of " + cls.name + " takes " + ArgKinds(args));
  }
  return NewUsing(cls, *ctor, std::move(args));
}

Value Host::Call(const Value& self, std::string_view member, std::vector<Value> args) {
  const std::string what = std::string(member);
  ObjectRec& o = Instance(*impl_, self, what);
  bool named = false;
  const MethodInfo* m = Choose(*impl_, o.cls, member, args, false, named);
  if (m == nullptr) {
    if (named) throw HostError("no overload of " + MemberName(o.cls, what) + " takes " + ArgKinds(args));
    if (args.empty()) return Get(self, member);
    throw HostError("unknown method " + MemberName(o.cls, what));
  }
  return CallMethod(*m, self, std::move(args));
}

Value Host::SharedCall(std::string_view className, std::string_view member, std::vector<Value> args) {
  const ClassInfo& cls = Class(className);
  bool named = false;
  const MethodInfo* m = Choose(*impl_, &cls, member, args, true, named);
  if (m == nullptr) {
    if (named) throw HostError("no overload of " + MemberName(&cls, std::string(member)) + " takes " + ArgKinds(args));
    if (args.empty()) return SharedGet(className, member);
    throw HostError("unknown shared method " + MemberName(&cls, std::string(member)));
  }
  return CallMethod(*m, Value::Nil(), std::move(args));
}

Value Host::GetProperty(const ClassInfo& owner, const PropertyInfo& p, const Value& self) {
  Impl& h = *impl_;
  std::vector<Arg> raw;
  CallTemps temps;
  if (!p.shared) {
    ObjectRec& o = Instance(h, self, p.name);
    if (p.HostGetter()) {
      int64_t bits = 0;
      std::memcpy(&bits, o.memory + owner.instanceOffset + p.fieldOffset, 8);
      RawResult r;
      r.integer = bits;
      std::memcpy(&r.real, &bits, 8);
      r.boolean = bits != 0;
      return FromResult(h, p.type, r);
    }
    Arg a;
    a.kind = ArgKind::Pointer;
    a.pointer = o.memory;
    raw.push_back(a);
  }
  return Run(h, p.getter, p.type, raw, temps);
}

void Host::SetProperty(const ClassInfo& owner, const PropertyInfo& p, const Value& self, const Value& value) {
  Impl& h = *impl_;
  const std::string what = MemberName(&owner, p.name);
  if (p.ReadOnly()) throw HostError(what + " is read-only");
  if (!Accepts(h, p.type, value))
    throw HostError("value for " + what + ": expected " + p.type.name + ", got " + KindName(value));
  std::vector<Arg> raw;
  CallTemps temps;
  if (!p.shared) {
    ObjectRec& o = Instance(h, self, p.name);
    if (p.HostSetter()) {
      Arg a = ToArg(h, p.type, value, temps);
      int64_t bits = a.kind == ArgKind::Bool ? (a.boolean ? 1 : 0) : a.integer;
      if (a.kind == ArgKind::Double) std::memcpy(&bits, &a.real, 8);
      std::memcpy(o.memory + owner.instanceOffset + p.fieldOffset, &bits, 8);
      return;
    }
    Arg a;
    a.kind = ArgKind::Pointer;
    a.pointer = o.memory;
    raw.push_back(a);
  }
  raw.push_back(ToArg(h, p.type, value, temps));
  Run(h, p.setter, std::nullopt, raw, temps);
}

Value Host::Get(const Value& self, std::string_view property) {
  ObjectRec& o = Instance(*impl_, self, std::string(property));
  const ClassInfo* owner = nullptr;
  if (const PropertyInfo* p = FindProperty(o.cls, property, false, &owner)) return GetProperty(*owner, *p, self);
  bool named = false;
  if (const MethodInfo* m = Choose(*impl_, o.cls, property, {}, false, named); m != nullptr && m->declaration.result)
    return CallMethod(*m, self, {});
  throw HostError("unknown member " + MemberName(o.cls, std::string(property)));
}

void Host::Set(const Value& self, std::string_view property, const Value& value) {
  ObjectRec& o = Instance(*impl_, self, std::string(property));
  const ClassInfo* owner = nullptr;
  if (const PropertyInfo* p = FindProperty(o.cls, property, false, &owner)) return SetProperty(*owner, *p, self, value);
  for (const ClassInfo* c = o.cls; c != nullptr; c = c->superclass) {
    for (const auto& m : c->methods) {
      if (m.assignRoutine == 0 || !EqualsNoCase(m.declaration.name, property)) continue;
      Impl& h = *impl_;
      if (!Accepts(h, *m.declaration.result, value))
        throw HostError("value for " + MemberName(c, m.declaration.name) + ": expected " + m.declaration.result->name +
                        ", got " + KindName(value));
      CallTemps temps;
      std::vector<Arg> raw(1);
      raw[0].kind = ArgKind::Pointer;
      raw[0].pointer = o.memory;
      raw.push_back(ToArg(h, *m.declaration.result, value, temps));
      Run(h, m.assignRoutine, std::nullopt, raw, temps);
      return;
    }
  }
  throw HostError("no assignable member " + MemberName(o.cls, std::string(property)));
}

Value Host::SharedGet(std::string_view className, std::string_view property) {
  const ClassInfo& cls = Class(className);
  const ClassInfo* owner = nullptr;
  if (const PropertyInfo* p = FindProperty(&cls, property, true, &owner)) return GetProperty(*owner, *p, Value::Nil());
  bool named = false;
  if (const MethodInfo* m = Choose(*impl_, &cls, property, {}, true, named); m != nullptr && m->declaration.result)
    return CallMethod(*m, Value::Nil(), {});
  for (const ClassInfo* c = &cls; c != nullptr; c = c->superclass) {
    for (const auto& k : c->constants) {
      if (EqualsNoCase(k.constant.name, property)) return FromLiteral(k.constant.value);
    }
  }
  throw HostError("unknown shared member " + MemberName(&cls, std::string(property)));
}

void Host::SharedSet(std::string_view className, std::string_view property, const Value& value) {
  const ClassInfo& cls = Class(className);
  const ClassInfo* owner = nullptr;
  const PropertyInfo* p = FindProperty(&cls, property, true, &owner);
  if (p == nullptr) throw HostError("unknown shared property " + MemberName(&cls, std::string(property)));
  SetProperty(*owner, *p, Value::Nil(), value);
}

// --- text forms ------------------------------------------------------------------

std::string RaisedException::ToString() const {
  return className + ": " + (message ? *message : std::string("(no message)")) + " (error number " +
         std::to_string(errorNumber) + ")";
}

std::string Refusal::ToString() const { return "class " + className + ", " + record + ": " + fault; }

std::string PropertyInfo::Notation() const { return name + " As " + type.name; }

std::string FlagsText(uint32_t flags) { return Hex(flags); }

std::string DescribeValue(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Nil:
      return v.typeName.empty() ? "nil" : v.typeName + " nil";
    case Value::Kind::Integer:
      return (v.typeName.empty() ? "Integer" : v.typeName) + " " + std::to_string(v.integer);
    case Value::Kind::Double: {
      char b[64];
      std::snprintf(b, sizeof b, "%.17g", v.real);
      std::string s = b;
      if (s.find_first_of(".en") == std::string::npos) s += ".0";
      return "Double " + s;
    }
    case Value::Kind::Boolean:
      return std::string("Boolean ") + (v.boolean ? "true" : "false");
    case Value::Kind::String: {
      std::string s = "String " + Quote(v.text);
      if (v.encoding != kEncodingUTF8) s += " (" + EncodingName(v.encoding) + ")";
      return s;
    }
    case Value::Kind::Object: {
      Host::Impl* h = g_current;
      return h != nullptr ? h->ObjectName(v.object) : "object";
    }
  }
  return "?";
}

bool SameValue(const Value& a, const Value& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Value::Kind::Nil:
      return true;
    case Value::Kind::Integer:
      return a.integer == b.integer;
    case Value::Kind::Double:
      return a.real == b.real;
    case Value::Kind::Boolean:
      return a.boolean == b.boolean;
    case Value::Kind::String:
      return a.text == b.text;
    case Value::Kind::Object:
      return a.object == b.object;
  }
  return false;
}

}  // namespace qvzhost
