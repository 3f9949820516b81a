// Members called as user code calls them: the overload that fits the arguments, New, Call, Get
// and Set, instance and shared.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_state.h"
#include "host/marshalling.h"
#include "host/values.h"

namespace qvzhost {

namespace {

using detail::CallTemps;
using detail::HostState;
using detail::ObjectRecord;

// With a null class the member's name stands alone, without a dot.
std::string MemberName(const ClassInfo* cls, std::string_view member) {
  return (cls != nullptr ? cls->name + "." : std::string()) + std::string(member);
}

std::string ArgKinds(const std::vector<Value>& args) {
  std::string s = "(";
  for (size_t i = 0; i < args.size(); ++i) s += (i ? ", " : "") + KindName(args[i]);
  return s + ")";
}

// The instance `self` names; throws HostError for nil and for what is no registered class's.
ObjectRecord& Instance(HostState& h, const Value& self, const std::string& what) {
  // Anything but an object gives null here, as does an object that is no longer live; nil gets its
  // own message because it is the usual mistake in a script.
  ObjectRecord* o = self.kind == Value::Kind::Object ? h.refs.LiveObject(self.object) : nullptr;
  if (o == nullptr || o->cls == nullptr) {
    if (self.kind == Value::Kind::Nil) throw HostError(what + " on nil");
    throw HostError(what + " needs an instance of a registered class");
  }
  return *o;
}

// The instance is neither retained nor entered in CallTemps, so the caller's reference has to keep
// it alive during the call.
Arg SelfArg(const ObjectRecord& o) {
  Arg a;
  a.kind = ArgKind::Pointer;
  a.pointer = o.memory;
  return a;
}

// The last steps of a call, shared by methods, getters and setters. The result is converted before
// the temporaries are released, so a result that refers to an argument is read while the call
// still holds that argument.
Value Run(HostState& h, uintptr_t routine, const std::optional<TypeRef>& result, std::vector<Arg>& args,
          CallTemps& temps) {
  RawResult raw;
  h.IntoPlugin([&] { raw = Invoke(routine, detail::ResultOf(result), args); });
  Value v = detail::FromResult(h, result, raw);
  detail::ReleaseTemps(h, temps);
  return v;
}

// The overload of `name` in the class chain that accepts `args`: in the nearest class that has
// one, the first whose parameter count equals the argument count, else the first that accepts
// them with defaults. `nameFound` tells whether any method has the name.
const MethodInfo* Choose(HostState& h, const ClassInfo* cls, std::string_view name, const std::vector<Value>& args,
                         bool shared, bool& nameFound) {
  for (const ClassInfo* c = cls; c != nullptr; c = c->superclass) {
    const MethodInfo* best = nullptr;
    for (const auto& m : shared ? c->sharedMethods : c->methods) {
      if (!EqualsNoCase(m.declaration.name, name)) continue;
      // Set before the counts are compared, which lets callers tell "no overload takes these" from
      // "unknown method".
      nameFound = true;
      if (args.size() > m.declaration.parameters.size() || args.size() < m.declaration.RequiredCount()) continue;
      bool ok = true;
      // Only the arguments given are tested here; BuildArgs checks the defaults that fill the
      // rest.
      for (size_t i = 0; i < args.size() && ok; ++i) ok = detail::Accepts(h, m.declaration.parameters[i].type, args[i]);
      if (!ok) continue;
      // With one argument, (a, b = 0) is taken first and then replaced by (a), whose count is
      // exact. A further one-parameter overload does not replace that, so the earlier declaration
      // wins a tie.
      if (best == nullptr ||
          (m.declaration.parameters.size() == args.size() && best->declaration.parameters.size() != args.size()))
        best = &m;
    }
    // The nearest class with a match ends the search, even if it matches only through defaults and
    // a superclass has an exact count.
    if (best != nullptr) return best;
    // For example, a class whose only Constructor needs a String, created without arguments, gives
    // null with nameFound set. New then throws and does not fall back to a superclass's
    // constructor.
    if (nameFound && EqualsNoCase(name, "Constructor")) return nullptr;  // constructors are not inherited past one
  }
  return nullptr;
}

// Also reports the class that declares the property, since field offsets count from that class's
// part of the instance. A property in a nearer class hides one of the same name further up.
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

}  // namespace

Value Host::CallMethod(const MethodInfo& m, const Value& self, std::vector<Value> args) {
  HostState& h = *impl_;
  h.lastMethod = &m;
  std::vector<Arg> raw;
  raw.reserve(m.declaration.parameters.size() + 1);
  CallTemps temps;
  const std::string& what = m.text;
  if (!m.shared) raw.push_back(SelfArg(Instance(h, self, what)));
  try {
    detail::BuildArgs(h, m.declaration, what, args, raw, temps);
  } catch (...) {
    detail::ReleaseTemps(h, temps);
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
  // Compared after the constructor to see whether `delivered` changed while it ran.
  const int64_t before = impl_->delivered;
  Value v = Value::Object(impl_->NewInstance(cls));
  v.typeName = cls.name;
  try {
    CallMethod(ctor, v, std::move(args));
  } catch (...) {
    // No caller has seen the new instance yet, so its reference must be dropped here or it would
    // stay alive.
    Release(v);
    throw;
  }
  // A change during the constructor means the object is not handed out: it is released and the
  // caller gets a nil that still carries the class name.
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
  // Cleared so that an object made without a constructor does not leave the method of an earlier
  // call in LastMethod.
  impl_->lastMethod = nullptr;
  bool named = false;
  const MethodInfo* ctor = Choose(*impl_, &cls, "Constructor", args, false, named);
  if (ctor == nullptr) {
    // A bare instance is made only when no Constructor was found along the chain and no arguments
    // were given; otherwise the arguments would be dropped silently.
    if (args.empty() && !named) return NewBare(className);
    throw HostError("no Constructor of " + cls.name + " takes " + ArgKinds(args));
  }
  return NewUsing(cls, *ctor, std::move(args));
}

Value Host::Call(const Value& self, std::string_view member, std::vector<Value> args) {
  impl_->lastMethod = nullptr;
  ObjectRecord& o = Instance(*impl_, self, std::string(member));
  bool named = false;
  const MethodInfo* m = Choose(*impl_, o.cls, member, args, false, named);
  if (m == nullptr) {
    if (named) throw HostError("no overload of " + MemberName(o.cls, member) + " takes " + ArgKinds(args));
    // A call without arguments may mean a property, so Get has a try before the name is called
    // unknown.
    if (args.empty()) return Get(self, member);
    throw HostError("unknown method " + MemberName(o.cls, member));
  }
  return CallMethod(*m, self, std::move(args));
}

Value Host::SharedCall(std::string_view className, std::string_view member, std::vector<Value> args) {
  impl_->lastMethod = nullptr;
  const ClassInfo& cls = Class(className);
  bool named = false;
  const MethodInfo* m = Choose(*impl_, &cls, member, args, true, named);
  if (m == nullptr) {
    if (named) throw HostError("no overload of " + MemberName(&cls, member) + " takes " + ArgKinds(args));
    if (args.empty()) return SharedGet(className, member);
    throw HostError("unknown shared method " + MemberName(&cls, member));
  }
  // Nil takes the place of the instance, which CallMethod looks at only for a method that is not
  // shared.
  return CallMethod(*m, Value::Nil(), std::move(args));
}

Value Host::GetProperty(const ClassInfo& owner, const PropertyInfo& p, const Value& self) {
  HostState& h = *impl_;
  h.lastMethod = nullptr;
  std::vector<Arg> raw;
  CallTemps temps;
  if (!p.shared) {
    ObjectRecord& o = Instance(h, self, p.name);
    if (p.HostGetter()) {
      int64_t bits = 0;
      // The field lies at the declaring class's part of the instance plus its own offset: with an
      // instanceOffset of 16 and a fieldOffset of 8, bytes 24 to 31 are read. No plugin code runs.
      // The memcpy makes no demand on alignment.
      std::memcpy(&bits, o.memory + owner.instanceOffset + p.fieldOffset, 8);
      RawResult r;
      // The same 8 bytes are offered as an integer, as the bits of a double and as a test for
      // nonzero; for these types FromResult picks the one the declaration asks for.
      r.integer = bits;
      std::memcpy(&r.real, &bits, 8);
      r.boolean = bits != 0;
      return detail::FromResult(h, p.type, r);
    }
    raw.push_back(SelfArg(o));
  }
  return Run(h, p.getter, p.type, raw, temps);
}

void Host::SetProperty(const ClassInfo& owner, const PropertyInfo& p, const Value& self, const Value& value) {
  HostState& h = *impl_;
  h.lastMethod = nullptr;
  if (p.ReadOnly()) throw HostError(MemberName(&owner, p.name) + " is read-only");
  if (!detail::Accepts(h, p.type, value))
    throw HostError("value for " + MemberName(&owner, p.name) + ": expected " + p.type.name + ", got " +
                    KindName(value));
  std::vector<Arg> raw;
  CallTemps temps;
  if (!p.shared) {
    ObjectRecord& o = Instance(h, self, p.name);
    if (p.HostSetter()) {
      Arg a = detail::ToArg(h, p.type, value, temps);
      int64_t bits = a.kind == ArgKind::Bool ? (a.boolean ? 1 : 0) : a.integer;
      if (a.kind == ArgKind::Double) std::memcpy(&bits, &a.real, 8);
      std::memcpy(o.memory + owner.instanceOffset + p.fieldOffset, &bits, 8);
      return;
    }
    raw.push_back(SelfArg(o));
  }
  raw.push_back(detail::ToArg(h, p.type, value, temps));
  Run(h, p.setter, std::nullopt, raw, temps);
}

Value Host::Get(const Value& self, std::string_view property) {
  ObjectRecord& o = Instance(*impl_, self, std::string(property));
  const ClassInfo* owner = nullptr;
  // Properties come first, so one anywhere in the class chain hides a method of the same name.
  if (const PropertyInfo* p = FindProperty(o.cls, property, false, &owner)) return GetProperty(*owner, *p, self);
  bool named = false;
  // An empty argument list also fits a method whose parameters all have defaults. A method without
  // a result cannot be read as a member and counts as unknown.
  if (const MethodInfo* m = Choose(*impl_, o.cls, property, {}, false, named); m != nullptr && m->declaration.result)
    return CallMethod(*m, self, {});
  throw HostError("unknown member " + MemberName(o.cls, property));
}

void Host::Set(const Value& self, std::string_view property, const Value& value) {
  HostState& h = *impl_;
  ObjectRecord& o = Instance(h, self, std::string(property));
  const ClassInfo* owner = nullptr;
  // The whole chain is searched for a property before methods are considered, so an inherited
  // property wins over an assignable method in a nearer class.
  if (const PropertyInfo* p = FindProperty(o.cls, property, false, &owner)) return SetProperty(*owner, *p, self, value);
  // A parameterless method with an assignRoutine takes the assignment.
  for (const ClassInfo* c = o.cls; c != nullptr; c = c->superclass) {
    for (const auto& m : c->methods) {
      if (m.assignRoutine == 0 || !EqualsNoCase(m.declaration.name, property)) continue;
      // The type the method returns is also the type it accepts in an assignment. The dereference
      // relies on each method with an assignRoutine having a declared result.
      if (!detail::Accepts(h, *m.declaration.result, value))
        throw HostError("value for " + MemberName(c, m.declaration.name) + ": expected " + m.declaration.result->name +
                        ", got " + KindName(value));
      h.lastMethod = &m;
      CallTemps temps;
      std::vector<Arg> raw{SelfArg(o)};
      raw.push_back(detail::ToArg(h, *m.declaration.result, value, temps));
      // The assigning routine takes the instance and the new value; its own result is treated as
      // Void.
      Run(h, m.assignRoutine, std::nullopt, raw, temps);
      return;
    }
  }
  throw HostError("no assignable member " + MemberName(o.cls, property));
}

Value Host::SharedGet(std::string_view className, std::string_view property) {
  const ClassInfo& cls = Class(className);
  const ClassInfo* owner = nullptr;
  // The search order is shared property, then shared method, then constant, each along the whole
  // class chain.
  if (const PropertyInfo* p = FindProperty(&cls, property, true, &owner)) return GetProperty(*owner, *p, Value::Nil());
  bool named = false;
  if (const MethodInfo* m = Choose(*impl_, &cls, property, {}, true, named); m != nullptr && m->declaration.result)
    return CallMethod(*m, Value::Nil(), {});
  // Reading a constant calls no method, so LastMethod must not go on naming an earlier one.
  impl_->lastMethod = nullptr;
  for (const ClassInfo* c = &cls; c != nullptr; c = c->superclass) {
    for (const auto& k : c->constants) {
      if (EqualsNoCase(k.constant.name, property)) return FromLiteral(k.constant.value);
    }
  }
  throw HostError("unknown shared member " + MemberName(&cls, property));
}

void Host::SharedSet(std::string_view className, std::string_view property, const Value& value) {
  const ClassInfo& cls = Class(className);
  const ClassInfo* owner = nullptr;
  const PropertyInfo* p = FindProperty(&cls, property, true, &owner);
  // Unlike Set, there is no fallback to methods with an assignRoutine: only shared properties can
  // be assigned.
  if (p == nullptr) throw HostError("unknown shared property " + MemberName(&cls, property));
  SetProperty(*owner, *p, Value::Nil(), value);
}

// Null after a property was read or written, or after New made an object without a constructor.
const MethodInfo* Host::LastMethod() const { return impl_->lastMethod; }

}  // namespace qvzhost
