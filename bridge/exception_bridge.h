// Exception bridge: host exceptions raised from plugin routines.
//
// The host delivers a raised exception once the plugin routine has returned,
// so every caller simply returns afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>

#include "bridge/host_api.h"

namespace qvz {

// Creates `exceptionClassName` (or "RuntimeException" when the host lacks it),
// sets Message and ErrorNumber and raises it; drops it silently when the host
// can create neither. `message` stays the caller's.
void RaiseHostException(const char* exceptionClassName, HostString message, std::int64_t errorNumber) noexcept;

// As RaiseHostException with a UTF-8 text and error number 0.
void RaiseNamedException(const char* exceptionClassName, const char* text) noexcept;

// The same for a text of known length, which saves counting it on hot paths.
void RaiseNamedException(const char* exceptionClassName, const char* text, std::size_t length) noexcept;
template <std::size_t N>
void RaiseNamedLiteral(const char* exceptionClassName, const char (&text)[N]) noexcept {
  RaiseNamedException(exceptionClassName, text, N - 1);
}

void RaiseOutOfBounds(const char* text) noexcept;

// Raises the host exception matching an exception of the plugin's own code.
void TranslateCppException(const std::exception& exception) noexcept;

}  // namespace qvz
