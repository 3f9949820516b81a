/*
 * Turns the host's values into the arguments of a plugin call and the raw result back into a
 * value. BuildArgs checks each value with Accepts and converts it with ToArg, which notes the
 * references it makes in CallTemps. ReleaseTemps belongs after the call, with the same CallTemps:
 * it reads the byref slots, which the plugin may have changed, and drops the references.
 * FromResult handles the result apart from these temporaries.
 */
#include "host/marshalling.h"

#include <cstring>

#include "host/values.h"

namespace qvzhost::detail {

bool Accepts(HostState& h, const TypeRef& type, const Value& v) {
  switch (type.kind) {
    case TypeKind::Integer:
      return v.kind == Value::Kind::Integer;
    case TypeKind::Double:
      // The widening goes one way: an Integer passes for a Double, but a Double is refused for an
      // Integer.
      return v.kind == Value::Kind::Integer || v.kind == Value::Kind::Double;
    case TypeKind::Boolean:
      return v.kind == Value::Kind::Boolean;
    case TypeKind::String:
      return v.kind == Value::Kind::String || v.kind == Value::Kind::Nil;
    case TypeKind::Object: {
      if (v.kind == Value::Kind::Nil) return true;
      if (v.kind != Value::Kind::Object) return false;
      ObjectRecord* o = h.refs.LiveObject(v.object);
      // The object must still be live; this comes before its class is read from the record.
      if (o == nullptr) return false;
      const ClassInfo* declared = h.registry.Find(type.name);
      if (declared == nullptr) return true;  // a class this host does not register: any object
      return o->cls != nullptr && o->cls->IsA(declared->name);
    }
  }
  // Reached only for a kind outside the enum.
  return false;
}

// Relies on Accepts having passed, as it reads the field for the type without checking. An Integer
// 3 for a Double parameter becomes 3.0. A nil string or object stays a null pointer and adds
// nothing to `temps`.
Arg ToArg(HostState& h, const TypeRef& type, const Value& v, CallTemps& temps) {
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
        a.pointer = h.refs.NewString(v.text, v.encoding);
        temps.strings.push_back(a.pointer);
      }
      break;
    case TypeKind::Object:
      a.kind = ArgKind::Pointer;
      if (v.kind == Value::Kind::Object) {
        // The call gets a reference of its own, which ReleaseTemps gives back; the one behind `v`
        // is left as it was.
        h.refs.Retain(Ledger::Kind::Object, v.object);
        a.pointer = v.object;
        temps.objects.push_back(v.object);
      }
      break;
  }
  return a;
}

namespace {

// The slot's bits for an argument passed byref.
uintptr_t SlotBits(const Arg& inner) {
  uintptr_t bits = 0;
  switch (inner.kind) {
    case ArgKind::Int64:
      bits = static_cast<uintptr_t>(inner.integer);
      break;
    case ArgKind::Double:
      // Copies the bit pattern, as a cast would turn 1.5 into 1. It needs a uintptr_t of 8 bytes.
      std::memcpy(&bits, &inner.real, 8);
      break;
    case ArgKind::Bool:
      bits = inner.boolean ? 1 : 0;
      break;
    case ArgKind::Pointer:
      bits = reinterpret_cast<uintptr_t>(inner.pointer);
      break;
  }
  return bits;
}

}  // namespace

// Appends to `out`, so arguments already there stay in front. When an argument is refused, the
// references made for earlier ones are already in `temps`.
void BuildArgs(HostState& h, const Declaration& d, const std::string& what, const std::vector<Value>& args,
               std::vector<Arg>& out, CallTemps& temps) {
  if (args.size() > d.parameters.size())
    throw HostError(what + " takes " + std::to_string(d.parameters.size()) + " arguments, " +
                    std::to_string(args.size()) + " given");
  if (args.size() < d.RequiredCount())
    throw HostError(what + " needs " + std::to_string(d.RequiredCount()) + " arguments, " +
                    std::to_string(args.size()) + " given");
  for (size_t i = 0; i < d.parameters.size(); ++i) {
    const Parameter& p = d.parameters[i];
    // The count check above is what allows the dereference: a parameter beyond the given arguments
    // must have a default. With three parameters, one required and two given, only the third uses
    // its default.
    const Value v = i < args.size() ? args[i] : FromLiteral(*p.defaultValue);
    if (!Accepts(h, p.type, v))
      throw HostError("argument " + std::to_string(i + 1) + " (" + p.name + ") of " + what + ": expected " +
                      p.type.name + ", got " + KindName(v));
    if (!p.byRef) {
      out.push_back(ToArg(h, p.type, v, temps));
      continue;
    }
    const Arg inner = ToArg(h, p.type, v, temps);
    // The slot holds the reference; it is not released with the other temporaries.
    if (inner.kind == ArgKind::Pointer && inner.pointer != nullptr) {
      // ToArg has just pushed this reference, so it is the last entry. Left there, it would be
      // released twice, through the list and through the slot.
      if (p.type.kind == TypeKind::String) temps.strings.pop_back();
      if (p.type.kind == TypeKind::Object) temps.objects.pop_back();
    }
    uintptr_t& slot = temps.slots.emplace_front(SlotBits(inner));
    // The type is kept so that ReleaseTemps can tell a reference from a plain number.
    temps.byRef.push_back({&slot, p.type.kind});
    Arg a;
    a.kind = ArgKind::Pointer;
    a.pointer = &slot;
    out.push_back(a);
  }
}

// Does not empty `temps`, so it must run only once for each call's temporaries.
void ReleaseTemps(HostState& h, CallTemps& temps) {
  h.lastByRef.clear();
  for (auto& [slot, kind] : temps.byRef) {
    // Noted for every slot in parameter order, zeros and numbers included, and before the release:
    // an entry is a bare value and holds no reference.
    h.lastByRef.push_back(reinterpret_cast<void*>(*slot));
    if (*slot == 0) continue;
    // Releases what the slot holds now, which may differ from what was passed in. An Integer slot
    // holding 42 matches neither test.
    if (kind == TypeKind::String) h.ReleaseString(reinterpret_cast<void*>(*slot), "host (byref slot)");
    if (kind == TypeKind::Object) h.ReleaseObject(reinterpret_cast<void*>(*slot), "host (byref slot)");
  }
  for (void* s : temps.strings) h.ReleaseString(s, "host");
  for (void* o : temps.objects) h.ReleaseObject(o, "host");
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
    // Strings and objects both come back as a pointer; FromResult tells them apart by the declared
    // type.
    default:
      return ResultKind::Pointer;
  }
}

// A null pointer, or one the checks refuse, leaves the value as constructed except for its
// typeName.
Value FromResult(HostState& h, const std::optional<TypeRef>& type, const RawResult& r) {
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
        if (StringRecord* s = h.refs.CheckString(r.pointer, "result")) {
          v.kind = Value::Kind::String;
          // The text and encoding must be taken before the release, after which the record may be
          // gone.
          v.text = s->bytes;
          v.encoding = s->encoding;
          h.ReleaseString(r.pointer, "host (result)");
        }
      }
      break;
    case TypeKind::Object:
      if (r.pointer != nullptr && h.refs.CheckObject(r.pointer, "result") != nullptr) {
        v.kind = Value::Kind::Object;
        v.object = r.pointer;
      }
      break;
  }
  return v;
}

}  // namespace qvzhost::detail
