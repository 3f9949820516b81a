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

// The same for a text of known length, which saves counting it.
void RaiseNamedException(const char* exceptionClassName, const char* text, std::size_t length) noexcept;

// The same for a literal, the refusals' hot path: one frame down to the host.
void RaiseNamedText(const char* exceptionClassName, const char* text, std::int32_t length) noexcept;
template <std::size_t N>
void RaiseNamedLiteral(const char* exceptionClassName, const char (&text)[N]) noexcept {
  static_assert(N > 1 && N - 1 <= 0x7FFFFFFF, "a literal message of 1 to 2^31-1 bytes");
  RaiseNamedText(exceptionClassName, text, static_cast<std::int32_t>(N - 1));
}

// As RaiseNamedException, for the message of an exception raised while one is
// handled: a host call that throws gives a nil message, never a second raise.
void RaiseNamedMessage(const char* exceptionClassName, const char* text, std::size_t length) noexcept;

void RaiseOutOfBounds(const char* text) noexcept;

// Raises the host exception matching an exception of the plugin's own code;
// its message is built as RaiseNamedMessage builds one.
void TranslateCppException(const std::exception& exception) noexcept;

}  // namespace qvz
