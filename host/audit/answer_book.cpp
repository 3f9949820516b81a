#include "host/audit/answer_book.h"

namespace qvzhost::audit {

namespace {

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

Value Sample(const TypeRef& type) {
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

// The host's own spelling of a class a declaration names in any letter case.
std::string HostClassName(const Host& host, const std::string& name) {
  static constexpr const char* kFramework[] = {"MemoryBlock", "FolderItem", "Dictionary", "Date", "DateTime"};
  for (const char* f : kFramework)
    if (EqualsNoCase(name, f)) return f;
  for (const ClassInfo* c : host.Classes())
    if (EqualsNoCase(name, c->name)) return c->name;
  return name;
}

std::vector<Value> InertArgs(const Declaration& d) {
  std::vector<Value> args;
  for (const auto& p : d.parameters) args.push_back(Inert(p.type));
  return args;
}

std::string Returned(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Nil:
      return "returns nil";
    case Value::Kind::Integer:
      return "returns " + std::to_string(v.integer);
    case Value::Kind::Double: {
      const std::string d = DescribeValue(v);
      return "returns " + d.substr(d.find(' ') + 1);
    }
    case Value::Kind::Boolean:
      return v.boolean ? "returns true" : "returns false";
    case Value::Kind::String:
      return "returns \"" + v.text + "\"";
    case Value::Kind::Object:
      return "returns an object";
  }
  return {};
}

// Runs `f` as user code would; a raised exception wins over what `f` gave. Trace lines are dropped.
template <typename F>
std::string Observe(Host& host, F&& f) {
  std::string answer;
  try {
    answer = f();
  } catch (const HostError& e) {
    answer = std::string("is refused by the host: ") + e.what();
  }
  std::string raised;
  for (auto& e : host.TakeEvents()) {
    if (e.kind == HostEvent::Kind::Exception && raised.empty())
      raised = "raises " + e.exception.className + ": " + e.exception.message.value_or("");
  }
  return raised.empty() ? answer : raised;
}

}  // namespace

template <typename F>
const std::string& AnswerBook::Cached(const void* record, int what, F&& observe) {
  auto [at, fresh] = cache_.try_emplace({record, what});
  if (fresh) {
    host_.TakeEvents();
    at->second = Observe(host_, observe);
  }
  return at->second;
}

const std::string& AnswerBook::Constructor(const ClassInfo& cls, const MethodInfo& m) {
  auto run = [&](std::vector<Value> args) {
    return Observe(host_, [&] {
      Value v = host_.NewUsing(cls, m, std::move(args));
      const bool made = !v.IsNil();
      host_.Release(v);
      return std::string(made ? "succeeds" : "gives nil");
    });
  };
  return Cached(&m, 0, [&] {
    const std::string withNil = run(InertArgs(m.declaration));
    // Again with an object for each object parameter: a constructor may refuse nil alone. Then
    // each of them nil in turn tells which ones it refuses.
    std::vector<Value> args = InertArgs(m.declaration);
    std::vector<size_t> objects;
    for (size_t i = 0; i < args.size(); ++i) {
      const TypeRef& type = m.declaration.parameters[i].type;
      if (type.kind != TypeKind::Object) continue;
      void* object = host_.MakeObject(HostClassName(host_, type.name));
      if (object == nullptr) continue;
      args[i] = Value::Object(object);
      objects.push_back(i);
    }
    std::string answer = withNil;
    if (!objects.empty()) {
      host_.TakeEvents();
      const std::string withObjects = run(args);
      if (withObjects != withNil) {
        std::string names;
        for (size_t i : objects) {
          std::vector<Value> one = args;
          one[i] = Value::Nil();
          if (run(std::move(one)) == withNil) names += (names.empty() ? "" : " or ") + m.declaration.parameters[i].name;
        }
        answer = withNil + ", if " + (names.empty() ? "an argument" : names) + " is nil; otherwise it " + withObjects;
      }
    }
    for (size_t i : objects) host_.Release(args[i]);
    return answer;
  });
}

const std::string& AnswerBook::Call(const ClassInfo& cls, const MethodInfo& m) {
  return Cached(&m, 1, [&] {
    Value self = m.shared ? Value::Nil() : host_.NewBare(cls.name);
    host_.TakeEvents();
    Value v = host_.CallMethod(m, self, InertArgs(m.declaration));
    std::string words = m.declaration.result ? Returned(v) : "does nothing";
    host_.Release(v);
    host_.Release(self);
    return words;
  });
}

const std::string& AnswerBook::Assign(const ClassInfo& cls, const MethodInfo& m) {
  return Cached(&m, 2, [&] {
    Value self = host_.NewBare(cls.name);
    host_.TakeEvents();
    Value before = host_.CallMethod(m, self, {});
    host_.Set(self, m.declaration.name, Sample(*m.declaration.result));
    Value after = host_.CallMethod(m, self, {});
    const bool kept = !SameValue(before, after);
    host_.Release(before);
    host_.Release(after);
    host_.Release(self);
    return std::string(kept ? "keeps what is assigned" : "does nothing: the value is ignored");
  });
}

const std::string& AnswerBook::Read(const ClassInfo& cls, const PropertyInfo& p) {
  return Cached(&p, 3, [&] {
    Value self = p.shared ? Value::Nil() : host_.NewBare(cls.name);
    host_.TakeEvents();
    Value v = host_.GetProperty(cls, p, self);
    std::string words = Returned(v);
    host_.Release(v);
    host_.Release(self);
    return words;
  });
}

const std::string& AnswerBook::Write(const ClassInfo& cls, const PropertyInfo& p) {
  return Cached(&p, 4, [&] {
    if (p.ReadOnly()) return std::string("is refused: the property is read-only");
    Value self = p.shared ? Value::Nil() : host_.NewBare(cls.name);
    host_.TakeEvents();
    Value before = host_.GetProperty(cls, p, self);
    const Value sample = Sample(p.type);
    host_.SetProperty(cls, p, self, sample);
    Value after = host_.GetProperty(cls, p, self);
    const bool kept = SameValue(after, sample) && !SameValue(before, sample);
    host_.SetProperty(cls, p, self, before);
    host_.Release(after);
    host_.Release(before);
    host_.Release(self);
    return std::string(kept ? "keeps what is assigned" : "does nothing: the value is ignored");
  });
}

const std::string& AnswerBook::Event(const ClassInfo&, const EventInfo& e) {
  // The plugin never calls the host to raise an event: no routine of it names one.
  return Cached(&e, 5, [] { return std::string("this event never fires on Windows and Linux"); });
}

const std::string& AnswerBook::Constant(const ClassInfo&, const ConstantInfo& k) {
  return Cached(&k, 6, [&] { return "is " + k.constant.value.spelling + ", as on every platform"; });
}

}  // namespace qvzhost::audit
