/*
 * Finds the member a name stands for by walking from a class up its superclasses, letter case
 * ignored. In each class ResolveMember tries events (for handlers only), constants, properties and
 * then methods, and the first class with a match ends the walk, so a subclass's member hides its
 * superclass's. MemberCache keeps recent answers in front of it. The forms that return a value
 * call those that fill the caller's object.
 */
#include "host/audit/member_lookup.h"

namespace qvzhost::audit {

// With one required parameter of three, 1, 2 or 3 arguments fit; 0 and 4 do not.
bool Fits(const Declaration& d, size_t n) { return d.RequiredCount() <= n && n <= d.parameters.size(); }

const EventInfo* EventNamed(const ClassInfo& cls, std::string_view name) {
  for (const EventInfo& e : cls.events)
    if (EqualsNoCase(e.declaration.name, name)) return &e;
  return nullptr;
}

EventMatch FindEvent(const ClassInfo& cls, std::string_view name) {
  for (const ClassInfo* c = &cls; c != nullptr; c = c->superclass)
    if (const EventInfo* e = EventNamed(*c, name)) return {c, e};
  return {};
}

std::vector<const MethodInfo*> FittingConstructors(const ClassInfo& cls, size_t n) {
  std::vector<const MethodInfo*> fit;
  FittingConstructors(cls, n, fit);
  return fit;
}

void FittingConstructors(const ClassInfo& cls, size_t n, std::vector<const MethodInfo*>& fit) {
  fit.clear();
  // Only the class's own constructors are looked at, not a superclass's.
  for (const MethodInfo& m : cls.methods)
    if (m.IsConstructor() && Fits(m.declaration, n)) fit.push_back(&m);
  if (!fit.empty()) return;
  for (const MethodInfo& m : cls.methods)
    if (m.IsConstructor()) fit.push_back(&m);
}

namespace {

const PropertyInfo* PropertyNamed(const std::vector<PropertyInfo>& list, std::string_view name) {
  for (const PropertyInfo& p : list)
    if (EqualsNoCase(p.name, name)) return &p;
  return nullptr;
}

}  // namespace

MemberMatch ResolveMember(const ClassInfo& cls, const MemberQuery& q) {
  MemberMatch m;
  ResolveMember(cls, q, m);
  return m;
}

void ResolveMember(const ClassInfo& cls, const MemberQuery& q, MemberMatch& m) {
  m.kind = MemberMatch::Kind::None;
  m.event = nullptr;
  m.constant = nullptr;
  m.property = nullptr;
  m.fit.clear();
  for (const ClassInfo* c = &cls; c != nullptr; c = c->superclass) {
    // Set before the search so that each return below leaves the right owner; cleared after the
    // loop when no class matched.
    m.owner = c;
    if (q.handler && (m.event = EventNamed(*c, q.name)) != nullptr) {
      m.kind = MemberMatch::Kind::Event;
      return;
    }
    for (const ConstantInfo& k : c->constants) {
      if (EqualsNoCase(k.constant.name, q.name)) {
        m.kind = MemberMatch::Kind::Constant;
        m.constant = &k;
        return;
      }
    }
    m.property = PropertyNamed(c->sharedProperties, q.name);
    if (m.property == nullptr && !q.shared) m.property = PropertyNamed(c->properties, q.name);
    if (m.property != nullptr) {
      m.kind = MemberMatch::Kind::Property;
      return;
    }
    // The methods of the name that fit; when none fits, all of them.
    bool any = false;
    const auto methods = [&](const std::vector<MethodInfo>& list, bool all) {
      for (const MethodInfo& method : list) {
        if (method.IsConstructor() || !EqualsNoCase(method.declaration.name, q.name)) continue;
        // An assignment can only mean a method with an assign routine; its argument count is not
        // checked.
        if (q.assigned && method.assignRoutine == 0) continue;
        any = true;
        if (all || q.assigned || Fits(method.declaration, q.arguments)) m.fit.push_back(&method);
      }
    };
    methods(c->sharedMethods, false);
    if (!q.shared) methods(c->methods, false);
    // Only a class without the name passes the search on. If its overloads take 2 arguments and 1
    // is given, the search still ends here, even if a superclass has one that fits.
    if (!any) continue;
    if (m.fit.empty()) {
      methods(c->sharedMethods, true);
      if (!q.shared) methods(c->methods, true);
    }
    m.kind = MemberMatch::Kind::Methods;
    return;
  }
  m.owner = nullptr;
}

const MemberMatch& MemberCache::Resolve(const ClassInfo& cls, const MemberQuery& q) {
  for (const Entry& e : entries_) {
    if (e.cls == &cls && e.shared == q.shared && e.handler == q.handler && e.assigned == q.assigned &&
        e.arguments == q.arguments && EqualsNoCase(e.name, q.name))
      return e.match;
  }
  Entry& e = entries_[next_];
  // Entries are replaced in turn, whether or not they were used since: the ninth different query
  // takes the first one's place.
  next_ = (next_ + 1) % kEntries;
  e.cls = &cls;
  e.name.assign(q.name);
  e.shared = q.shared;
  e.handler = q.handler;
  e.assigned = q.assigned;
  e.arguments = q.arguments;
  ResolveMember(cls, q, e.match);
  return e.match;
}

}  // namespace qvzhost::audit
