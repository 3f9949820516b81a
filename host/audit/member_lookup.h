// Which member of a registered class a name in the source is: pure functions over the class tables
// (the plugin's records as the host read them), superclasses searched in order.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "host/class_info.h"

namespace qvzhost::audit {

// Whether a declaration takes `n` arguments (its optional parameters counted).
bool Fits(const Declaration& d, size_t n);

// The event of `cls` itself with this name (any letter case), or null.
const EventInfo* EventNamed(const ClassInfo& cls, std::string_view name);
// The event with this name in `cls` or a superclass, and the class that declares it.
struct EventMatch {
  const ClassInfo* owner = nullptr;
  const EventInfo* event = nullptr;
};
EventMatch FindEvent(const ClassInfo& cls, std::string_view name);

// The constructors a `New` of `n` arguments may run: those that fit, else all of them (the
// compiler names the one meant); empty when the class has none.
std::vector<const MethodInfo*> FittingConstructors(const ClassInfo& cls, size_t n);
// The same into `fit`, whose room is kept from call to call.
void FittingConstructors(const ClassInfo& cls, size_t n, std::vector<const MethodInfo*>& fit);

// A member use "x.name" on an object (or, `shared`, on the class itself) of class `cls`.
struct MemberQuery {
  std::string_view name;
  bool shared = false;    // on the class, not an instance: only shared members and constants
  bool handler = false;   // the member of AddHandler / RemoveHandler: events first
  bool assigned = false;  // "x.name = value" at the start of a statement
  size_t arguments = 0;   // as written
};
struct MemberMatch {
  enum class Kind { None, Event, Constant, Property, Methods };
  Kind kind = Kind::None;
  const ClassInfo* owner = nullptr;  // the class that declares it
  const EventInfo* event = nullptr;
  const ConstantInfo* constant = nullptr;
  const PropertyInfo* property = nullptr;
  std::vector<const MethodInfo*> fit;  // Methods: the overloads that fit, else all of the name
};
// The first class from `cls` up its superclasses that has a member of the name; None for a member
// the project's own subclass adds, or a misspelling the compiler reports.
MemberMatch ResolveMember(const ClassInfo& cls, const MemberQuery& q);
// The same into `m`, whose list's room is kept from call to call.
void ResolveMember(const ClassInfo& cls, const MemberQuery& q, MemberMatch& m);

// ResolveMember's answers to the last few queries: an item asks the same ones in method after
// method. A name is the same in any ASCII case, as ResolveMember compares it.
class MemberCache {
 public:
  // Valid until the next call.
  const MemberMatch& Resolve(const ClassInfo& cls, const MemberQuery& q);

 private:
  struct Entry {
    const ClassInfo* cls = nullptr;
    std::string name;
    bool shared = false, handler = false, assigned = false;
    size_t arguments = 0;
    MemberMatch match;
  };
  static constexpr size_t kEntries = 8;
  std::array<Entry, kEntries> entries_;
  size_t next_ = 0;  // the entry the next answer replaces
};

}  // namespace qvzhost::audit
