/*
 * Calls a routine whose signature is known only at run time, without hand-written assembly. Invoke
 * checks the request, Step turns one tagged argument per recursion into a typed C parameter, and
 * Leaf casts the address to the finished function type and calls it. A Pointer followed by an
 * Int64 thus ends in a call taking void* and int64_t.
 */
#include "host/invoke.h"

#include <stdexcept>

namespace qvzhost {

namespace {

// The kinds must match the routine's real signature, as the cast cannot check them. Only the field
// for the requested result is written.
template <typename... A>
RawResult Leaf(uintptr_t routine, ResultKind result, A... a) {
  RawResult r;
  switch (result) {
    case ResultKind::Void:
      reinterpret_cast<void (*)(A...)>(routine)(a...);
      break;
    case ResultKind::Int64:
      r.integer = reinterpret_cast<int64_t (*)(A...)>(routine)(a...);
      break;
    case ResultKind::Pointer:
      r.pointer = reinterpret_cast<void* (*)(A...)>(routine)(a...);
      break;
    case ResultKind::Double:
      r.real = reinterpret_cast<double (*)(A...)>(routine)(a...);
      break;
    case ResultKind::Bool:
      r.boolean = reinterpret_cast<bool (*)(A...)>(routine)(a...);
      break;
  }
  return r;
}

// Each step fixes the C type of one more argument; the leaf makes the call.
template <typename... A>
RawResult Step(uintptr_t routine, ResultKind result, const Arg* args, size_t n, A... a) {
  // Ends the template recursion at compile time; without this bound the compiler would instantiate
  // ever longer parameter lists.
  if constexpr (sizeof...(A) < kMaxInvokeArgs) {
    if (n > 0) {
      switch (args->kind) {
        case ArgKind::Int64:
          return Step(routine, result, args + 1, n - 1, a..., args->integer);
        case ArgKind::Pointer:
          return Step(routine, result, args + 1, n - 1, a..., args->pointer);
        case ArgKind::Double:
          return Step(routine, result, args + 1, n - 1, a..., args->real);
        case ArgKind::Bool:
          return Step(routine, result, args + 1, n - 1, a..., args->boolean);
      }
    }
  }
  return Leaf(routine, result, a...);
}

}  // namespace

RawResult Invoke(uintptr_t routine, ResultKind result, std::span<const Arg> args) {
  // Step stops adding parameters at the limit, so a longer list would otherwise lose its tail
  // silently.
  if (args.size() > kMaxInvokeArgs) throw std::invalid_argument("too many arguments for a plugin routine");
  if (routine == 0) throw std::invalid_argument("null routine");
  return Step(routine, result, args.data(), args.size());
}

}  // namespace qvzhost
