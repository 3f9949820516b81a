/*
 * Finds out what a class's members do by calling them through the host, and turns each result into
 * effects, raise cases and wording. AnswerClass walks one class record and hands constructors,
 * methods and properties to a Prober; events and constants are answered from their records without
 * a call. Observe reduces a call to an Outcome, which EffectOf and ReferenceText then tell in two
 * styles. The probes share the host's event queue, so they drain it around their calls; otherwise
 * one member's exception would be told of the next. SourceOf separately describes the plugin file
 * that the answers belong to.
 */
#include "host/answers.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "host/sha256.h"

namespace qvzhost {

namespace {

// Strings and objects share the default branch and are given as Nil, so parameters (request As an
// object, timeout As Double) become Nil and 0.0.
Value Inert(const TypeRef& type) {
  switch (type.kind) {
    case TypeKind::Integer:
      return Value::Integer(0);
    case TypeKind::Double:
      return Value::Double(0.0);
    case TypeKind::Boolean:
      return Value::Boolean(false);
    default:
      return Value::Nil();
  }
}

// A value to assign that differs from every inert answer.
Value Sample(const TypeRef& type) {
  // Each scalar differs from its Inert value (7 against 0, 1.5 against 0.0, "x" against Nil), so
  // that an assignment shows when it is read back. Where a live object is needed, LiveObjects::Of
  // supplies it.
  switch (type.kind) {
    case TypeKind::Integer:
      return Value::Integer(7);
    case TypeKind::Double:
      return Value::Double(1.5);
    case TypeKind::Boolean:
      return Value::Boolean(true);
    case TypeKind::String:
      return Value::String("x");
    case TypeKind::Object:
      return Value::Nil();
  }
  return {};
}

// One value per declared parameter, in order, so a caller can replace element i to suit parameter
// i.
std::vector<Value> InertArgs(const Declaration& d) {
  std::vector<Value> args;
  for (const auto& p : d.parameters) args.push_back(Inert(p.type));
  return args;
}

// Live objects for object parameters; released when the scope ends.
class LiveObjects {
 public:
  explicit LiveObjects(Host& host) : host_(host) {}
  ~LiveObjects() {
    // One Release for each object made. Copying a Value adds no reference, so the values given out
    // by Of and Args are good only while this object lives.
    for (const auto& v : held_) host_.Release(v);
  }
  // A copy would release the same references a second time.
  LiveObjects(const LiveObjects&) = delete;
  LiveObjects& operator=(const LiveObjects&) = delete;

  // An object of the declared type when the host knows it; any object otherwise (the host
  // passes whatever it is given).
  Value Of(const TypeRef& type) {
    void* object = host_.MakeObject(type.name);
    if (object == nullptr) object = host_.MakeObject("RuntimeException");
    held_.push_back(Value::Object(object));
    return held_.back();
  }
  std::vector<Value> Args(const Declaration& d) {
    std::vector<Value> args;
    for (const auto& p : d.parameters) args.push_back(p.type.kind == TypeKind::Object ? Of(p.type) : Sample(p.type));
    return args;
  }

 private:
  Host& host_;
  std::vector<Value> held_;
};

// The developer reference's spelling of a value.
std::string ReferenceValue(const Value& v) {
  // A String without a type name is a probe's own marker, such as "succeeds" or "does nothing",
  // and is printed without quotes; one with a type name goes through DescribeValue.
  switch (v.kind) {
    case Value::Kind::Nil:
      return "nil";
    case Value::Kind::Integer:
      return std::to_string(v.integer);
    case Value::Kind::Boolean:
      return v.boolean ? "true" : "false";
    case Value::Kind::String:
      if (v.typeName.empty()) return v.text;  // the reference's own words
      [[fallthrough]];
    default: {
      std::string d = DescribeValue(v);
      auto space = d.find(' ');
      // Of a Double's description only what follows the first space is kept; a description without
      // a space is used whole.
      return v.kind == Value::Kind::Double && space != std::string::npos ? d.substr(space + 1) : d;
    }
  }
}

// What one call gave: its value (objects already released, so only their kind is kept), the first
// exception the host delivered, or the host's refusal of the call.
struct Outcome {
  Value value;
  // May be set together with `refused`, when the host queued an exception and then threw.
  // ReferenceText and EffectOf test this one first.
  std::optional<RaisedException> raised;
  std::optional<std::string> refused;
};

// Runs `f` once. The Value it returns must own a reference, because that reference is released
// here; a caller that wants to keep the object has to retain it first, as Property does.
template <typename F>
Outcome Observe(Host& host, F&& f) {
  Outcome o;
  try {
    o.value = f();
    // Released before the events are taken, so whatever the release queues is drained with this
    // call and does not reach the next one.
    host.Release(o.value);
    // The released object may be gone, so its address is dropped; the kind stays and still tells
    // an object from Nil.
    o.value.object = nullptr;
  } catch (const HostError& e) {
    o.refused = e.what();
  }
  // Runs after a refusal too, so that no event is left behind for the next probe.
  for (auto& e : host.TakeEvents()) {
    if (e.kind == HostEvent::Kind::Exception && !o.raised) o.raised = std::move(e.exception);
  }
  return o;
}

// An exception goes before a refusal, and a missing message is written as "".
std::string ReferenceText(const Outcome& o) {
  if (o.raised) return "raises " + o.raised->className + " \"" + o.raised->message.value_or("") + "\"";
  if (o.refused) return "host refused the call: " + *o.refused;
  return ReferenceValue(o.value);
}

// Two calls that raised nothing count as the same, and one raise against none as different. The
// error number is not compared.
bool SameRaise(const std::optional<RaisedException>& a, const std::optional<RaisedException>& b) {
  if (!a || !b) return !a && !b;
  return a->className == b->className && a->message == b->message;
}

// A value as a Xojo user sees it: Nil, False, 0.0, "" for a string without text.
std::string XojoValue(const Value& v, const TypeRef& type) {
  switch (v.kind) {
    case Value::Kind::Nil:
      // The declared type decides here: the same Nil is an empty string to the user of a String
      // member.
      return type.kind == TypeKind::String ? "\"\" (an empty string)" : "Nil";
    case Value::Kind::Integer:
      return std::to_string(v.integer);
    case Value::Kind::Boolean:
      return v.boolean ? "True" : "False";
    case Value::Kind::Double: {
      std::string d = DescribeValue(v);
      auto space = d.find(' ');
      return space != std::string::npos ? d.substr(space + 1) : d;
    }
    case Value::Kind::String:
      return "\"" + v.text + "\"";
    case Value::Kind::Object:
      return "a " + XojoTypeName(type.name);
  }
  return {};
}

// What a call's outcome is; `result` is the declared result type, if any.
Effect EffectOf(const Outcome& o, const std::optional<TypeRef>& result) {
  Effect e;
  // The order matters: an exception or a refusal is told even when the member declares no result.
  if (o.raised) {
    e.kind = Effect::Kind::Raises;
    e.exception = o.raised;
  } else if (o.refused) {
    e.kind = Effect::Kind::Refused;
    e.value = *o.refused;
  } else if (!result) {
    e.kind = Effect::Kind::DoesNothing;
  } else {
    e.kind = Effect::Kind::Returns;
    e.value = XojoValue(o.value, *result);
    // A String result holding the word Nil comes back from XojoValue in quotes, and one without
    // text as "" (an empty string), so neither sets this flag.
    e.nil = e.value == "Nil";
  }
  return e;
}

// For effects whose kind says nearly everything; the other fields keep their defaults until the
// caller fills them in.
Effect Simple(Effect::Kind kind) {
  Effect e;
  e.kind = kind;
  return e;
}

// The writable Handle of a class or its superclasses, with the class that declares it.
const PropertyInfo* WritableHandle(const ClassInfo& cls, const ClassInfo** owner) {
  // Starts at the class itself, so a Handle declared there is found before one of a superclass.
  // `owner` is written only on a match.
  for (const ClassInfo* c = &cls; c != nullptr; c = c->superclass) {
    for (const auto& p : c->properties) {
      // The type must be Integer because Constructor assigns the integer 1 to it.
      if (EqualsNoCase(p.name, "Handle") && !p.ReadOnly() && p.type.kind == TypeKind::Integer) {
        *owner = c;
        return &p;
      }
    }
  }
  return nullptr;
}

bool IsHidden(const std::vector<AttributeInfo>& attributes) {
  for (const auto& a : attributes) {
    if (EqualsNoCase(a.name, "Hidden")) return true;
  }
  return false;
}

// A probe's calls: the trace capture held for them, and none of them in the call log, which no
// answer reads.
class ProbeCalls {
 public:
  // Remembers the former log setting to put it back at the end. AnswerAll and AnswerClass each
  // hold one of these: the inner one finds the log off and leaves it off, and the outer one
  // restores the caller's setting.
  explicit ProbeCalls(Host& host) : host_(host), logged_(host.LogCalls(false)) { host_.HoldTraceCapture(); }
  ~ProbeCalls() {
    host_.ReleaseTraceCapture();
    host_.LogCalls(logged_);
  }
  ProbeCalls(const ProbeCalls&) = delete;
  ProbeCalls& operator=(const ProbeCalls&) = delete;

 private:
  Host& host_;
  bool logged_;
};

// Probes the members of one class and adds what it finds to the MemberAnswer passed in. It keeps
// references to the host and the class record, so both must outlive it.
class Prober {
 public:
  Prober(Host& host, const ClassInfo& cls, bool reference) : host_(host), cls_(cls), reference_(reference) {}

  void Constructor(const MethodInfo& m, MemberAnswer& a) {
    // Builds a callable for a single use, as its arguments are moved into NewUsing. The new object
    // is released inside, and only a marker or Nil goes out to Observe.
    const auto made = [&](std::vector<Value> args) {
      return [&, args = std::move(args)]() mutable {
        Value v = host_.NewUsing(cls_, m, std::move(args));
        const bool ok = !v.IsNil();
        host_.Release(v);
        return ok ? Value::String("succeeds") : Value::Nil();
      };
    };
    const Outcome inert = Observe(host_, made(InertArgs(m.declaration)));
    if (reference_) a.reference = ReferenceText(inert);

    // Must stay in scope to the end of the method: `liveArgs` borrows its objects, and the last
    // call below still uses them.
    LiveObjects live(host_);
    const std::vector<Value> liveArgs = live.Args(m.declaration);
    const Outcome given = Observe(host_, made(liveArgs));
    // A raise or refusal is worded by EffectOf; otherwise a Nil result becomes GivesNil and
    // anything else Creates.
    const auto effect = [](const Outcome& o, Effect::When when) {
      Effect e = o.raised || o.refused ? EffectOf(o, std::nullopt)
                                       : Simple(o.value.IsNil() ? Effect::Kind::GivesNil : Effect::Kind::Creates);
      e.constructor = true;
      e.when = when;
      return e;
    };
    // The same raise, or none, and the same Nil-ness with both sets of arguments means that the
    // arguments make no difference, so one effect covers the call. `raises` is filled only in this
    // branch, since in the other the outcome depends on the arguments.
    if (SameRaise(inert.raised, given.raised) && inert.value.IsNil() == given.value.IsNil()) {
      a.effects.push_back(effect(inert, Effect::When::Always));
      if (inert.raised) {
        a.raises = inert.raised;
        a.raiseCases.push_back({RaiseCase::When::Always, {}, *inert.raised});
      }
    } else {
      // Which object argument, given as Nil on its own, brings the inert outcome back.
      std::vector<std::string> culprits;
      // With parameters a and b, both objects, say the inert call raised "a is nil". Live
      // arguments with a set to Nil raise that again, so a is listed; with b set to Nil the
      // message differs or nothing is raised, so b is not.
      for (size_t i = 0; i < m.declaration.parameters.size(); ++i) {
        if (m.declaration.parameters[i].type.kind != TypeKind::Object) continue;
        std::vector<Value> args = liveArgs;
        args[i] = Value::Nil();
        if (SameRaise(Observe(host_, made(std::move(args))).raised, inert.raised))
          culprits.push_back(m.declaration.parameters[i].name);
      }
      Effect withNil = effect(inert, Effect::When::NilArguments);
      // Stays empty when no single Nil brings the inert outcome back, for instance when it takes
      // two.
      withNil.arguments = culprits;
      a.effects.push_back(std::move(withNil));
      a.effects.push_back(effect(given, Effect::When::Otherwise));
      if (inert.raised) a.raiseCases.push_back({RaiseCase::When::NilArguments, culprits, *inert.raised});
    }

    // Called on an object that is already set up (its Handle not 0).
    const ClassInfo* owner = nullptr;
    // `owner` may be a superclass; SetProperty is given the class that declares the property.
    if (const PropertyInfo* handle = WritableHandle(cls_, &owner)) {
      Value self = host_.NewBare(cls_.name);
      host_.TakeEvents();
      // Observe is used here for its side effects: a refused assignment does not end the probe,
      // and exceptions from it are taken before the constructor runs.
      Observe(host_, [&] {
        host_.SetProperty(*owner, *handle, self, Value::Integer(1));
        return Value::Nil();
      });
      const Outcome again = Observe(host_, [&] { return host_.CallMethod(m, self, liveArgs); });
      host_.Release(self);
      host_.TakeEvents();
      // Told only when it differs from what the same live arguments raised on a new object, so the
      // set Handle is the one thing that changed.
      if (again.raised && !SameRaise(again.raised, given.raised)) {
        Effect e = EffectOf(again, std::nullopt);
        e.when = Effect::When::HandleSet;
        a.effects.push_back(std::move(e));
        a.raiseCases.push_back({RaiseCase::When::HandleSet, {}, *again.raised});
      }
    }
  }

  void Method(const MethodInfo& m, MemberAnswer& a) {
    Value self = m.shared ? Value::Nil() : host_.NewBare(cls_.name);
    // Drops events from making the bare object, which would otherwise count as raised by the first
    // call.
    host_.TakeEvents();
    const auto call = [&](std::vector<Value> args) {
      return [&, args = std::move(args)]() mutable {
        Value v = host_.CallMethod(m, self, std::move(args));
        // A member without a result gives this marker, so ReferenceText prints "does nothing" and
        // not "nil".
        if (!m.declaration.result) return Value::String("does nothing");
        return v;
      };
    };
    if (reference_) {
      const Outcome first = Observe(host_, call(InertArgs(m.declaration)));
      a.reference = ReferenceText(first);
      if (m.assignRoutine != 0) {
        // The assignment and the read after it share one Observe, so a raise from either ends up
        // in the text. If the text was "0" before and is "0" again, the assignment was ignored.
        const std::string after = ReferenceText(Observe(host_, [&] {
          host_.Set(self, m.declaration.name, Sample(*m.declaration.result));
          return host_.CallMethod(m, self, {});
        }));
        a.reference += after == a.reference ? "; assignment accepted, ignored" : "; assignment gives " + after;
      }
    }

    // Inert arguments, but live objects in byref slots, so that clearing them shows.
    LiveObjects live(host_);
    std::vector<Value> args = InertArgs(m.declaration);
    std::vector<std::string> byRef;
    for (size_t i = 0; i < m.declaration.parameters.size(); ++i) {
      const Parameter& p = m.declaration.parameters[i];
      if (p.byRef && p.type.kind == TypeKind::Object) args[i] = live.Of(p.type);
      if (p.byRef) byRef.push_back(p.name);
    }
    // `args` is passed as a copy, since the check for cleared slots below still needs to know
    // which arguments were live.
    Outcome first = Observe(host_, [&] { return host_.CallMethod(m, self, args); });
    // This must stay the first effect added: the assignment check below compares with front().
    a.effects.push_back(EffectOf(first, m.declaration.result));
    a.raises = first.raised;
    if (first.raised) a.raiseCases.push_back({RaiseCase::When::Always, {}, *first.raised});
    // Read before the assignment probe makes further calls through the host.
    const std::vector<void*> slots = host_.LastByRefSlots();
    std::vector<std::string> cleared;
    // `i` counts all parameters and `j` only the byref ones. For (a, ByRef b, ByRef c), c has i =
    // 2 but slot j = 1. A refused call skips the loop, as it left no slots of its own.
    for (size_t i = 0, j = 0; i < m.declaration.parameters.size() && !first.refused; ++i) {
      const Parameter& p = m.declaration.parameters[i];
      if (!p.byRef) continue;
      if (j < slots.size() && p.type.kind == TypeKind::Object && !args[i].IsNil() && slots[j] == nullptr)
        cleared.push_back(p.name);
      ++j;
    }
    if (!cleared.empty()) {
      Effect e = Simple(Effect::Kind::SetsNil);
      e.arguments = cleared;
      a.effects.push_back(std::move(e));
    }

    if (m.assignRoutine != 0 && m.declaration.result) {
      const Outcome after = Observe(host_, [&] {
        host_.Set(self, m.declaration.name, Sample(*m.declaration.result));
        return host_.CallMethod(m, self, {});
      });
      Effect again = EffectOf(after, m.declaration.result);
      // Compared before `when` is changed, so the result alone decides whether the assignment had
      // an effect.
      if (again == a.effects.front()) {
        a.effects.push_back(Simple(Effect::Kind::AssignIgnored));
      } else {
        again.when = Effect::When::Assigned;
        a.effects.push_back(std::move(again));
      }
    }
    host_.Release(self);
    host_.TakeEvents();
  }

  void Property(const PropertyInfo& p, MemberAnswer& a) {
    Value self = p.shared ? Value::Nil() : host_.NewBare(cls_.name);
    host_.TakeEvents();
    const ClassInfo& owner = cls_;
    Value before;
    const Outcome read = Observe(host_, [&] {
      // `before` keeps the reference that GetProperty gave, and the retained copy is the one
      // Observe releases. Without the Retain, the value would be released twice, here and at the
      // end.
      before = host_.GetProperty(owner, p, self);
      Value copy = before;
      host_.Retain(copy);
      return copy;
    });
    if (reference_) a.reference = ReferenceText(read);
    a.effects.push_back(EffectOf(read, p.type));
    if (read.raised) {
      a.raises = read.raised;
      a.raiseCases.push_back({RaiseCase::When::Always, {}, *read.raised});
    }
    if (p.ReadOnly()) {
      // Left out when the read failed, as that failure is already the effect told.
      if (!read.raised && !read.refused) a.effects.push_back(Simple(Effect::Kind::ReadOnly));
    } else {
      const Value sample = Sample(p.type);
      Value after;
      Observe(host_, [&] {
        host_.SetProperty(owner, p, self, sample);
        after = host_.GetProperty(owner, p, self);
        Value copy = after;
        host_.Retain(copy);
        return copy;
      });
      // Both tests are needed. An Integer going from 0 to 7 is kept; one staying at 0 fails the
      // first test, and one that already held 7 proves nothing and fails the second.
      const bool keeps = SameValue(after, sample) && !SameValue(before, sample);
      if (reference_) a.reference += keeps ? "; keeps what is assigned" : "; assignment ignored";
      if (!read.raised && !read.refused) {
        if (keeps) {
          Effect e = Simple(Effect::Kind::KeepsAssigned);
          e.value = XojoValue(read.value, p.type);
          // Replaces the Returns effect: the value first read is carried along as the one held
          // before an assignment.
          a.effects = {std::move(e)};
        } else {
          a.effects.push_back(Simple(Effect::Kind::AssignIgnored));
        }
      }
      // Puts the first value back, which matters most for a shared property, where no fresh
      // instance discards the sample.
      Observe(host_, [&] {
        host_.SetProperty(owner, p, self, before);
        return Value::Nil();
      });
      host_.Release(after);
    }
    host_.Release(before);
    host_.Release(self);
    host_.TakeEvents();
  }

 private:
  Host& host_;
  const ClassInfo& cls_;
  bool reference_;
};

}  // namespace

// The result keeps a pointer to `cls`, so the class record must outlive it.
ClassAnswers AnswerClass(Host& host, const ClassInfo& cls, bool reference) {
  ClassAnswers out;
  out.cls = &cls;
  const ProbeCalls calls(host);
  Prober probe(host, cls, reference);
  const auto method = [&](const MethodInfo& m, size_t i, MemberKind kind) {
    MemberAnswer a;
    a.kind = kind;
    a.name = m.declaration.name;
    a.registered = m.text;
    a.declaration = XojoDeclaration(kind, m.declaration);
    // The position in the record's own list, not among the answers. Constructors and methods share
    // one list: for Constructor, Foo, Constructor the indices are 0 and 2 for the constructors and
    // 1 for Foo.
    a.index = i;
    if (kind == MemberKind::Constructor)
      probe.Constructor(m, a);
    else
      probe.Method(m, a);
    out.members.push_back(std::move(a));
  };
  const auto property = [&](const PropertyInfo& p, size_t i, MemberKind kind) {
    MemberAnswer a;
    a.kind = kind;
    a.name = p.name;
    a.registered = p.Notation();
    a.declaration = XojoProperty(p);
    a.hidden = IsHidden(p.attributes);
    a.readOnly = p.ReadOnly();
    a.index = i;
    probe.Property(p, a);
    out.members.push_back(std::move(a));
  };
  // Two passes over the methods, with the properties between them, put the constructors first in
  // the answers.
  for (size_t i = 0; i < cls.methods.size(); ++i) {
    if (cls.methods[i].IsConstructor()) method(cls.methods[i], i, MemberKind::Constructor);
  }
  for (size_t i = 0; i < cls.properties.size(); ++i) property(cls.properties[i], i, MemberKind::Property);
  for (size_t i = 0; i < cls.methods.size(); ++i) {
    if (!cls.methods[i].IsConstructor()) method(cls.methods[i], i, MemberKind::Method);
  }
  for (size_t i = 0; i < cls.sharedProperties.size(); ++i)
    property(cls.sharedProperties[i], i, MemberKind::SharedProperty);
  for (size_t i = 0; i < cls.sharedMethods.size(); ++i) method(cls.sharedMethods[i], i, MemberKind::SharedMethod);
  // The host offers the plugin no entry point that raises an event, so none can fire.
  for (size_t i = 0; i < cls.events.size(); ++i) {
    MemberAnswer a;
    a.kind = MemberKind::Event;
    a.name = cls.events[i].declaration.name;
    a.registered = cls.events[i].text;
    a.declaration = XojoDeclaration(MemberKind::Event, cls.events[i].declaration);
    a.effects = {Simple(Effect::Kind::NeverFires)};
    a.index = i;
    out.members.push_back(std::move(a));
  }
  for (size_t i = 0; i < cls.constants.size(); ++i) {
    MemberAnswer a;
    a.kind = MemberKind::Constant;
    a.name = cls.constants[i].constant.name;
    a.registered = cls.constants[i].text;
    a.declaration = XojoConstant(cls.constants[i].constant);
    a.reference = cls.constants[i].constant.value.spelling;
    Effect value = Simple(Effect::Kind::Value);
    value.value = a.reference;
    a.effects = {std::move(value)};
    a.index = i;
    out.members.push_back(std::move(a));
  }
  // Done last, when each member's effects are complete, as Property may replace effects it added
  // earlier.
  for (auto& m : out.members) {
    for (const Effect& e : m.effects) m.clauses.push_back(PlainWords(e));
    m.plain = PlainWords(m.effects);
  }
  return out;
}

std::vector<ClassAnswers> AnswerAll(Host& host, bool reference) {
  std::vector<ClassAnswers> all;
  const ProbeCalls calls(host);
  for (const ClassInfo* c : host.Classes()) all.push_back(AnswerClass(host, *c, reference));
  return all;
}

// Classes and answers both follow the order of host.Classes(), so entry i of one belongs to entry
// i of the other. The result points to the host's class records and must not outlive them.
std::unique_ptr<const PluginAnswers> ProbeAnswers(Host& host, AnswersSource source) {
  return std::make_unique<const PluginAnswers>(host.Classes(), AnswerAll(host, false), std::move(source));
}

AnswersSource SourceOf(const Host& host, const std::string& pluginPath) {
  AnswersSource s;
  s.toolVersion = QVZ_VERSION;
  s.recordVersion = host.ReportedRecordVersion();
  s.hostVersion = host.Options().hostVersion;
  // Either separator ends the directory part: "a/b\c.dll" gives "c.dll", and a path without one is
  // taken whole.
  const size_t slash = pluginPath.find_last_of("/\\");
  s.pluginFile = slash == std::string::npos ? pluginPath : pluginPath.substr(slash + 1);
  std::FILE* f = std::fopen(pluginPath.c_str(), "rb");
  if (f == nullptr) throw HostError("cannot read " + pluginPath + " again: " + std::strerror(errno));
  Sha256 hash;
  char buffer[1 << 16];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    hash.Add(std::string_view(buffer, n));
    // Counted from the bytes hashed, so size and hash describe the same read of the file.
    s.pluginSize += n;
  }
  // A short read ends the loop on an error as well as at the end of the file; the stream has to be
  // asked before it is closed.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) throw HostError("cannot read " + pluginPath + " again: read error");
  s.pluginSha256 = hash.Hex();
  return s;
}

}  // namespace qvzhost
