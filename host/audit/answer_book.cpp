/*
 * Answers what a member does from a store kept per class: the first question about a class probes
 * it whole with AnswerClass, and later ones read what was kept. The public methods turn a member
 * record into its kind and its position in the class's list, and Effects looks up that pair.
 */
#include "host/audit/answer_book.h"

#include <algorithm>

namespace qvzhost::audit {

namespace {

// Works by address, so `member` must be the element inside `list`, not a copy of it: the third
// element gives 2.
template <typename T>
size_t IndexIn(const std::vector<T>& list, const T& member) {
  return static_cast<size_t>(&member - list.data());
}

}  // namespace

std::vector<Effect> AnswerBook::Effects(const ClassInfo& cls, MemberKind kind, size_t index) {
  // Held during AnswerClass too, so a second thread asking about the same class waits, then finds
  // it probed.
  const std::lock_guard<std::mutex> lock(mutex_);
  auto at = classes_.find(&cls);
  if (at == classes_.end()) at = classes_.emplace(&cls, AnswerClass(host_, cls, false)).first;
  for (const MemberAnswer& a : at->second.members) {
    if (a.kind == kind && a.index == index) return a.effects;
  }
  return {};
}

std::vector<Effect> AnswerBook::Constructor(const ClassInfo& cls, const MethodInfo& m) {
  std::vector<Effect> effects = Effects(cls, MemberKind::Constructor, IndexIn(cls.methods, m));
  // Filters the returned copy; the stored answer keeps its HandleSet effects.
  effects.erase(
      std::remove_if(effects.begin(), effects.end(), [](const Effect& e) { return e.when == Effect::When::HandleSet; }),
      effects.end());
  return effects;
}

std::vector<Effect> AnswerBook::Method(const ClassInfo& cls, const MethodInfo& m) {
  return m.shared ? Effects(cls, MemberKind::SharedMethod, IndexIn(cls.sharedMethods, m))
                  : Effects(cls, MemberKind::Method, IndexIn(cls.methods, m));
}

std::vector<Effect> AnswerBook::Property(const ClassInfo& cls, const PropertyInfo& p) {
  return p.shared ? Effects(cls, MemberKind::SharedProperty, IndexIn(cls.sharedProperties, p))
                  : Effects(cls, MemberKind::Property, IndexIn(cls.properties, p));
}

std::vector<Effect> AnswerBook::Event(const ClassInfo& cls, const EventInfo& e) {
  return Effects(cls, MemberKind::Event, IndexIn(cls.events, e));
}

std::vector<Effect> AnswerBook::Constant(const ClassInfo& cls, const ConstantInfo& k) {
  return Effects(cls, MemberKind::Constant, IndexIn(cls.constants, k));
}

}  // namespace qvzhost::audit
