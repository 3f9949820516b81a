#include "host/audit/answer_book.h"

namespace qvzhost::audit {

namespace {

template <typename T>
size_t IndexIn(const std::vector<T>& list, const T& member) {
  return static_cast<size_t>(&member - list.data());
}

}  // namespace

std::string AnswerBook::Plain(const ClassInfo& cls, MemberKind kind, size_t index) {
  const std::lock_guard<std::mutex> lock(mutex_);
  auto at = classes_.find(&cls);
  if (at == classes_.end()) at = classes_.emplace(&cls, AnswerClass(host_, cls, false)).first;
  for (const MemberAnswer& a : at->second.members) {
    if (a.kind == kind && a.index == index) return a.plain;
  }
  return "gives no answer";
}

std::string AnswerBook::Constructor(const ClassInfo& cls, const MethodInfo& m) {
  // New and Super.Constructor run on a fresh object: what a second initialisation does is no part of it.
  const std::string words = Plain(cls, MemberKind::Constructor, IndexIn(cls.methods, m));
  const size_t again = words.find("; called on an object whose Handle is not 0");
  return again == std::string::npos ? words : words.substr(0, again);
}

std::string AnswerBook::Method(const ClassInfo& cls, const MethodInfo& m) {
  return m.shared ? Plain(cls, MemberKind::SharedMethod, IndexIn(cls.sharedMethods, m))
                  : Plain(cls, MemberKind::Method, IndexIn(cls.methods, m));
}

std::string AnswerBook::Property(const ClassInfo& cls, const PropertyInfo& p) {
  return p.shared ? Plain(cls, MemberKind::SharedProperty, IndexIn(cls.sharedProperties, p))
                  : Plain(cls, MemberKind::Property, IndexIn(cls.properties, p));
}

std::string AnswerBook::Event(const ClassInfo& cls, const EventInfo& e) {
  return "this event " + Plain(cls, MemberKind::Event, IndexIn(cls.events, e)) + " on Windows and Linux";
}

std::string AnswerBook::Constant(const ClassInfo& cls, const ConstantInfo& k) {
  return "is " + Plain(cls, MemberKind::Constant, IndexIn(cls.constants, k)) + ", as on every platform";
}

}  // namespace qvzhost::audit
