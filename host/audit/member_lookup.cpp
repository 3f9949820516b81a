#include "host/audit/member_lookup.h"

namespace qvzhost::audit {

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
  std::vector<const MethodInfo*> fit, all;
  for (const MethodInfo& m : cls.methods) {
    if (!m.IsConstructor()) continue;
    all.push_back(&m);
    if (Fits(m.declaration, n)) fit.push_back(&m);
  }
  return fit.empty() ? all : fit;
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
  for (const ClassInfo* c = &cls; c != nullptr; c = c->superclass) {
    m.owner = c;
    if (q.handler && (m.event = EventNamed(*c, q.name)) != nullptr) {
      m.kind = MemberMatch::Kind::Event;
      return m;
    }
    for (const ConstantInfo& k : c->constants) {
      if (EqualsNoCase(k.constant.name, q.name)) {
        m.kind = MemberMatch::Kind::Constant;
        m.constant = &k;
        return m;
      }
    }
    m.property = PropertyNamed(c->sharedProperties, q.name);
    if (m.property == nullptr && !q.shared) m.property = PropertyNamed(c->properties, q.name);
    if (m.property != nullptr) {
      m.kind = MemberMatch::Kind::Property;
      return m;
    }
    std::vector<const MethodInfo*> all;
    auto methods = [&](const std::vector<MethodInfo>& list) {
      for (const MethodInfo& method : list) {
        if (method.IsConstructor() || !EqualsNoCase(method.declaration.name, q.name)) continue;
        if (q.assigned && method.assignRoutine == 0) continue;
        all.push_back(&method);
        if (q.assigned || Fits(method.declaration, q.arguments)) m.fit.push_back(&method);
      }
    };
    methods(c->sharedMethods);
    if (!q.shared) methods(c->methods);
    if (all.empty()) continue;
    if (m.fit.empty()) m.fit = std::move(all);
    m.kind = MemberMatch::Kind::Methods;
    return m;
  }
  return {};
}

}  // namespace qvzhost::audit
