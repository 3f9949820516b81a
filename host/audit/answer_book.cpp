/*
 * Turns one set of answers into tables per class, so that a lookup costs a hash of the class's
 * address and an array index. The constructor fills the tables and the lookups only read them.
 * Classes and members are recognised by address, not by name: a caller passes references to the
 * very objects the answers point to, since a copy would not be found. Whatever has no answer gets
 * the same empty list.
 */
#include "host/audit/answer_book.h"

#include <algorithm>

namespace qvzhost::audit {

namespace {

// Has static storage, so a reference to it stays valid after the lookup returns.
const std::vector<Effect> kNone;

// The distance from the list's first element: a member at data() + 2 has index 2. Meaningful only
// for an element of this very list.
template <typename T>
size_t IndexIn(const std::vector<T>& list, const T& member) {
  return static_cast<size_t>(&member - list.data());
}

const std::vector<Effect>& At(const std::vector<const std::vector<Effect>*>& list, size_t i) {
  return i < list.size() && list[i] != nullptr ? *list[i] : kNone;
}

}  // namespace

AnswerBook::AnswerBook(const PluginAnswers& answers) : answers_(answers) {
  for (const ClassAnswers& a : answers.Answers()) {
    const ClassInfo& c = *a.cls;
    Entry& e = entries_[&c];
    // Null marks a member without an answer until the loop below finds one; At turns it into
    // kNone.
    e.methods.assign(c.methods.size(), nullptr);
    e.sharedMethods.assign(c.sharedMethods.size(), nullptr);
    e.properties.assign(c.properties.size(), nullptr);
    e.sharedProperties.assign(c.sharedProperties.size(), nullptr);
    e.events.assign(c.events.size(), nullptr);
    e.constants.assign(c.constants.size(), nullptr);
    e.newObject.resize(c.methods.size());
    for (const MemberAnswer& m : a.members) {
      std::vector<const std::vector<Effect>*>* list = nullptr;
      switch (m.kind) {
        case MemberKind::Constructor:
          if (m.index < e.newObject.size()) {
            std::vector<Effect>& fresh = e.newObject[m.index];
            // Copied, as the filtered list exists nowhere in the answers; the other tables only
            // point into them.
            std::copy_if(m.effects.begin(), m.effects.end(), std::back_inserter(fresh),
                         [](const Effect& x) { return x.when != Effect::When::HandleSet; });
          }
          // Constructors share the index space of `methods`, so Method() finds a constructor's
          // full effects, HandleSet included.
          [[fallthrough]];
        case MemberKind::Method:
          list = &e.methods;
          break;
        case MemberKind::SharedMethod:
          list = &e.sharedMethods;
          break;
        case MemberKind::Property:
          list = &e.properties;
          break;
        case MemberKind::SharedProperty:
          list = &e.sharedProperties;
          break;
        case MemberKind::Event:
          list = &e.events;
          break;
        case MemberKind::Constant:
          list = &e.constants;
          break;
      }
      // An index past the class's list is dropped.
      if (m.index < list->size()) (*list)[m.index] = &m.effects;
    }
  }
}

const AnswerBook::Entry* AnswerBook::Find(const ClassInfo& cls) const {
  const auto at = entries_.find(&cls);
  return at == entries_.end() ? nullptr : &at->second;
}

const std::vector<Effect>& AnswerBook::Constructor(const ClassInfo& cls, const MethodInfo& m) const {
  const Entry* e = Find(cls);
  const size_t i = IndexIn(cls.methods, m);
  // Empty for a method that is no constructor.
  return e != nullptr && i < e->newObject.size() ? e->newObject[i] : kNone;
}

const std::vector<Effect>& AnswerBook::Method(const ClassInfo& cls, const MethodInfo& m) const {
  const Entry* e = Find(cls);
  if (e == nullptr) return kNone;
  // The flag must choose the list that holds `m`, or the address arithmetic means nothing.
  return m.shared ? At(e->sharedMethods, IndexIn(cls.sharedMethods, m)) : At(e->methods, IndexIn(cls.methods, m));
}

const std::vector<Effect>& AnswerBook::Property(const ClassInfo& cls, const PropertyInfo& p) const {
  const Entry* e = Find(cls);
  if (e == nullptr) return kNone;
  return p.shared ? At(e->sharedProperties, IndexIn(cls.sharedProperties, p))
                  : At(e->properties, IndexIn(cls.properties, p));
}

const std::vector<Effect>& AnswerBook::Event(const ClassInfo& cls, const EventInfo& ev) const {
  const Entry* e = Find(cls);
  return e != nullptr ? At(e->events, IndexIn(cls.events, ev)) : kNone;
}

const std::vector<Effect>& AnswerBook::Constant(const ClassInfo& cls, const ConstantInfo& k) const {
  const Entry* e = Find(cls);
  return e != nullptr ? At(e->constants, IndexIn(cls.constants, k)) : kNone;
}

}  // namespace qvzhost::audit
