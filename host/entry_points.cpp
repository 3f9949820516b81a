// The thirteen entry points the simulator hands the plugin, and the resolver. Each logs its call
// with its arguments and result; references the plugin hands over are checked against the ledger.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "host/entry_list.h"
#include "host/host_state.h"
#include "host/record_layout.h"
#include "host/text_encoding.h"
#include "host/values.h"

namespace qvzhost::detail {

namespace {

// A null pointer is logged as the bare word null, where a real name goes through Quote.
std::string Name(const char* text) { return text != nullptr ? Quote(text) : std::string("null"); }
std::string Answer(bool ok) { return ok ? "true" : "false"; }

double GetVersion() {
  // With no current host the call answers the zero value and logs nothing; the other entries keep
  // to the same rule.
  HostState* h = g_current;
  if (h == nullptr) return 0.0;
  // An unset hostVersion reads as 0.0 here, though Resolve withholds this entry from the plugin in
  // that case. The log rounds to two decimals: 2023.1 is written as "() -> 2023.10".
  const double v = h->options.hostVersion.value_or(0.0);
  char b[32];
  std::snprintf(b, sizeof b, "() -> %.2f", v);
  h->Log("REALGetRBVersion", [&] { return std::string(b); });
  return v;
}

void RegisterPluginVersion(int32_t version) {
  HostState* h = g_current;
  if (h == nullptr) return;
  h->Log("RegisterPluginVersion", [&] { return Cat({"(", std::to_string(version), ")"}); });
  h->registry.reportedVersion = version;
}

void RegisterClass(void* definition) {
  HostState* h = g_current;
  if (h == nullptr) return;
  auto* record = static_cast<uint8_t*>(definition);
  // The name is read only from a record that is there. A null definition still goes on to Register
  // for its verdict, and the log then shows "?" for the name. The entry returns void, so a refusal
  // is seen in the log and not by the plugin.
  const char* name = record != nullptr ? record::Text(record, record::kClassName) : nullptr;
  const bool accepted = h->registry.Register(record, h->options.hostVersion);
  h->Log("PluginRegisterClass", [&] {
    return Cat({"(", name != nullptr ? name : "?", ") -> ", accepted ? "accepted" : "refused"});
  });
}

void* NewInstance(const char* className) {
  HostState* h = g_current;
  if (h == nullptr) return nullptr;
  void* result = nullptr;
  // A null name or one listed in missingClasses leaves the result null without MakeObject being
  // called; the call is logged either way.
  if (className != nullptr && h->options.missingClasses.count(className) == 0) result = h->MakeObject(className);
  h->Log("PluginNewInstance", [&] { return Cat({"(", Name(className), ") -> ", h->ObjectName(result)}); });
  return result;
}

// Takes what CheckObject returns as it is: a null object gives a null property, so the setters
// need just one test. The pointer leads into the object's own property list and holds only while
// that list is unchanged.
ObjectProperty* FindProperty(ObjectRecord* o, const char* name) {
  if (o == nullptr || name == nullptr) return nullptr;
  for (auto& p : o->properties) {
    if (EqualsNoCase(p.name, name)) return &p;
  }
  return nullptr;
}

bool SetPropValueString(void* object, const char* property, void* text) {
  HostState* h = g_current;
  if (h == nullptr) return false;
  ObjectProperty* p = FindProperty(h->refs.CheckObject(object, "REALSetPropValueString"), property);
  // A null text is accepted without CheckString and leaves the property holding no string. A
  // property of another kind refuses the call and keeps its value.
  const bool ok = p != nullptr && p->kind == TypeKind::String &&
                  (text == nullptr || h->refs.CheckString(text, "REALSetPropValueString"));
  if (ok) {
    // The new string is retained before the old one is released, because both may be the same
    // string. Held once, it goes from 1 to 2 and back to 1; in the other order it would drop to 0
    // while still in use.
    h->refs.Retain(Ledger::Kind::String, text);
    if (p->string != nullptr) h->ReleaseString(p->string, "host");
    p->string = text;
  }
  h->Log("REALSetPropValueString", [&] {
    return Cat({"(", h->ObjectName(object), ", ", Name(property), ", ", h->StringName(text), ") -> ", Answer(ok)});
  });
  return ok;
}

bool SetPropValueInteger(void* object, const char* property, int64_t value) {
  HostState* h = g_current;
  if (h == nullptr) return false;
  ObjectProperty* p = FindProperty(h->refs.CheckObject(object, "REALSetPropValueInteger"), property);
  // No conversion takes place: a property that is not of Integer kind stays as it was and the
  // plugin gets false.
  const bool ok = p != nullptr && p->kind == TypeKind::Integer;
  if (ok) p->integer = value;
  h->Log("REALSetPropValueInteger", [&] {
    return Cat({"(", h->ObjectName(object), ", ", Name(property), ", ", std::to_string(value), ") -> ", Answer(ok)});
  });
  return ok;
}

void RaiseException(void* object) {
  HostState* h = g_current;
  if (h == nullptr) return;
  h->Log("RuntimeRaiseException", [&] { return Cat({"(", h->ObjectName(object), ")"}); });
  if (h->refs.CheckObject(object, "RuntimeRaiseException") != nullptr) {
    // The queue holds a reference of its own, so the plugin may unlock its exception right after
    // raising it. Several raises during one call stay in the order they came.
    h->refs.Retain(Ledger::Kind::Object, object);
    h->pendingRaises.push_back(object);
  } else if (object == nullptr) {
    h->refs.Error("RuntimeRaiseException: nil exception");
  }
}

// Both string builds: `encoding` nothing for REALBuildString, which makes MacRoman strings and
// logs no encoding.
void* BuildString(const char* entry, const void* bytes, int32_t count, std::optional<uint32_t> encoding) {
  HostState* h = g_current;
  if (h == nullptr) return nullptr;
  // Counted before the test and for failing calls too, so builds are numbered from 1. With
  // failStringBuildsFrom at 3, builds 1 and 2 go through and the third and all later ones give
  // null; 0 turns this off.
  ++h->stringBuilds;
  const bool fails = h->options.failStringBuildsFrom > 0 && h->stringBuilds >= h->options.failStringBuildsFrom;
  void* s = nullptr;
  std::string_view view;
  // The view stays empty for null bytes or a negative count, so a count of -1 is never cast to a
  // huge size. The log below uses the view too.
  if (bytes != nullptr && count >= 0) view = {static_cast<const char*>(bytes), static_cast<size_t>(count)};
  // Null bytes with count 0 make an empty string; null bytes with count 5, or any negative count,
  // give null.
  if (!fails && (bytes != nullptr || count == 0) && count >= 0)
    s = h->refs.NewString(view, encoding.value_or(kEncodingMacRoman));
  h->Log(entry, [&] {
    return Cat({"(", Quote(view), ", ", std::to_string(count), encoding ? ", " : "",
                encoding ? EncodingName(*encoding) : std::string(), ") -> ", h->StringName(s)});
  });
  return s;
}

void* BuildPlainString(const void* bytes, int32_t count) {
  return BuildString("REALBuildString", bytes, count, std::nullopt);
}

void* BuildStringWithEncoding(const void* bytes, int32_t count, uint32_t encoding) {
  return BuildString("REALBuildStringWithEncoding", bytes, count, encoding);
}

void* ConvertString(void* text, uint32_t encoding) {
  HostState* h = g_current;
  if (h == nullptr) return nullptr;
  void* result = nullptr;
  // CheckString runs before failConversions is looked at, so the reference is checked even when
  // conversions are set to fail.
  if (StringRecord* s = h->refs.CheckString(text, "REALConvertString"); s != nullptr && !h->options.failConversions) {
    const std::string bytes = s->bytes;  // a copy: NewString may grow the store
    // The result is a new string and the source keeps its bytes and encoding. When ConvertText
    // gives nothing, the result stays null.
    if (auto converted = ConvertText(bytes, s->encoding, encoding)) result = h->refs.NewString(*converted, encoding);
  } else if (text == nullptr) {
    h->refs.Error("REALConvertString: nil string");
  }
  h->Log("REALConvertString", [&] {
    return Cat({"(", h->StringName(text), ", ", EncodingName(encoding), ") -> ", h->StringName(result)});
  });
  return result;
}

void SetStringEncoding(void* text, uint32_t encoding) {
  HostState* h = g_current;
  if (h == nullptr) return;
  // Changes only the encoding noted in the record, not the bytes, so every holder of this string
  // sees the new encoding.
  if (StringRecord* s = h->refs.CheckString(text, "REALSetStringEncoding")) s->encoding = encoding;
  if (text == nullptr) h->refs.Error("REALSetStringEncoding: nil string");
  h->Log("REALSetStringEncoding", [&] { return Cat({"(", h->StringName(text), ", ", EncodingName(encoding), ")"}); });
}

void UnlockObject(void* object) {
  HostState* h = g_current;
  if (h == nullptr) return;
  // Logged before the release, which may drop the last reference and with it what ObjectName
  // needs.
  h->Log("REALUnlockObject", [&] { return Cat({"(", h->ObjectName(object), ")"}); });
  h->ReleaseObject(object, "REALUnlockObject");
}

void UnlockString(void* text) {
  HostState* h = g_current;
  if (h == nullptr) return;
  // Logged first for the same reason as in UnlockObject.
  h->Log("REALUnlockString", [&] { return Cat({"(", h->StringName(text), ")"}); });
  h->ReleaseString(text, "REALUnlockString");
}

// An entry point as the plugin calls it: nothing it throws reaches the plugin. The first failure
// is kept for the call into the plugin to throw once the plugin returns; the plugin sees what a
// host that could not do it answers (nothing, false, nil).
template <auto Entry>
struct Guarded;
// Takes the signature from the function pointer itself, so Call has exactly the type of the
// table's slot and a mismatch does not compile.
template <typename R, typename... Args, R (*Entry)(Args...)>
struct Guarded<Entry> {
  static R Call(Args... args) noexcept {
    try {
      return Entry(args...);
    } catch (...) {
      if (HostState* h = g_current; h != nullptr && !h->entryFailure) h->entryFailure = std::current_exception();
      // The zero value of the result type: 0.0, false or a null pointer, and for void simply a
      // return.
      return R();
    }
  }
};

// Every slot goes through Guarded, as the functions above can throw, for example when a string
// they build runs out of memory. A new entry needs the same wrapping.
constexpr EntryTable kEntries = {
    .REALGetRBVersion = &Guarded<&GetVersion>::Call,
    .RegisterPluginVersion = &Guarded<&RegisterPluginVersion>::Call,
    .PluginRegisterClass = &Guarded<&RegisterClass>::Call,
    .PluginNewInstance = &Guarded<&NewInstance>::Call,
    .REALSetPropValueString = &Guarded<&SetPropValueString>::Call,
    .REALSetPropValueInteger = &Guarded<&SetPropValueInteger>::Call,
    .RuntimeRaiseException = &Guarded<&RaiseException>::Call,
    .REALBuildString = &Guarded<&BuildPlainString>::Call,
    .REALBuildStringWithEncoding = &Guarded<&BuildStringWithEncoding>::Call,
    .REALConvertString = &Guarded<&ConvertString>::Call,
    .REALSetStringEncoding = &Guarded<&SetStringEncoding>::Call,
    .REALUnlockObject = &Guarded<&UnlockObject>::Call,
    .REALUnlockString = &Guarded<&UnlockString>::Call,
};

}  // namespace

}  // namespace qvzhost::detail

namespace qvzhost {

void* Host::Resolve(const char* name) {
  detail::HostState* h = detail::g_current;
  if (h == nullptr || name == nullptr) return nullptr;
  try {
    // Counted before any refusal, so names that are missing or unknown are counted as well.
    ++h->resolveCounts[name];
  } catch (...) {  // as an entry point's failure: kept, never thrown into the plugin
    if (!h->entryFailure) h->entryFailure = std::current_exception();
    return nullptr;
  }
  if (h->options.missingEntries.count(name) != 0) return nullptr;
  // Without a host version the plugin finds no such entry, rather than one that answers 0.0.
  if (!h->options.hostVersion && std::strcmp(name, "REALGetRBVersion") == 0) return nullptr;
  return FindEntry(detail::kEntries, name);
}

}  // namespace qvzhost
