// Values to the C arguments a plugin routine takes, and its result back to a value.
//
// The host passes Integer as int64, Double as double, Boolean as bool, and strings and objects as
// references it creates (or retains) for the call and releases afterwards. A byref parameter gets
// a pointer to a pointer-sized slot holding the argument; the plugin may change the slot.
#pragma once

#include <cstdint>
#include <forward_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/host_state.h"
#include "host/invoke.h"

namespace qvzhost::detail {

// References the host made for one call, released afterwards. Nothing is allocated for a call
// without such arguments.
struct CallTemps {
  std::vector<void*> strings, objects;
  std::forward_list<uintptr_t> slots;  // a slot stays where it is while others are added
  std::vector<std::pair<uintptr_t*, TypeKind>> byRef;
};

// Whether `value` may be passed as a `type`: Double takes Integer too; strings and objects take
// nil; an object must be of the declared class when this host registers it.
bool Accepts(HostState& h, const TypeRef& type, const Value& value);
Arg ToArg(HostState& h, const TypeRef& type, const Value& value, CallTemps& temps);
// The arguments of a declaration after `out`'s first ones, omitted trailing ones from their
// defaults; throws HostError for a wrong count or type (what the call is: `what`).
void BuildArgs(HostState& h, const Declaration& d, const std::string& what, const std::vector<Value>& args,
               std::vector<Arg>& out, CallTemps& temps);
// Releases the call's references and what the byref slots hold, and keeps the slots' contents
// (LastByRefSlots).
void ReleaseTemps(HostState& h, CallTemps& temps);
ResultKind ResultOf(const std::optional<TypeRef>& type);
// The routine's result as a value; a string result's reference is released, an object result's
// reference goes to the caller.
Value FromResult(HostState& h, const std::optional<TypeRef>& type, const RawResult& r);

}  // namespace qvzhost::detail
