/*
 * Holds the shared do-nothing routines that return fixed neutral values, letting many declared
 * members use one stateless function per result type.
 */
#include "catalogue/inert_members.h"

namespace qvz::catalogue {

void NoOp() noexcept {}
std::int64_t ReturnZero() noexcept { return 0; }
bool ReturnFalse() noexcept { return false; }
std::int64_t ReturnMinusOne() noexcept { return -1; }
double ReturnZeroDouble() noexcept { return 0.0; }

}  // namespace qvz::catalogue
