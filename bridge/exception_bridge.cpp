#include "bridge/exception_bridge.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <typeinfo>

#include "bridge/platform.h"
#include "bridge/text_bridge.h"

namespace qvz {
namespace {

struct Translation {
  const char* baseText;
  const char* hostClass;
};

// First matching kind wins; a derived type matches its base's row.
Translation TranslationFor(const std::exception& exception) noexcept {
  if (dynamic_cast<const std::bad_alloc*>(&exception)) return {"Failed to allocate memory", "OutOfMemoryException"};
  if (dynamic_cast<const std::range_error*>(&exception) || dynamic_cast<const std::out_of_range*>(&exception)) {
    return {"C++ reports range error", "OutOfBoundsException"};
  }
  if (dynamic_cast<const std::overflow_error*>(&exception))
    return {"C++ reports overflow error", "OutOfBoundsException"};
  if (dynamic_cast<const std::underflow_error*>(&exception)) {
    return {"C++ reports underflow error", "OutOfBoundsException"};
  }
  if (dynamic_cast<const std::bad_cast*>(&exception)) return {"C++ Illegal Cast Exception", "IllegalCastException"};
  return {"C++ Exception", "RuntimeException"};
}

}  // namespace

void RaiseHostException(const char* exceptionClassName, HostString message, std::int64_t errorNumber) noexcept {
  HostObject exception = host::PluginNewInstance(exceptionClassName);
  if (exception == nullptr) exception = host::PluginNewInstance("RuntimeException");
  if (exception == nullptr) return;
  host::REALSetPropValueString(exception, "Message", message);
  host::REALSetPropValueInteger(exception, "ErrorNumber", errorNumber);
  host::RuntimeRaiseException(exception);
  host::REALUnlockObject(exception);
}

namespace {

// Raises with error number 0, then releases the message.
void RaiseAndRelease(const char* exceptionClassName, HostString message) noexcept {
  RaiseHostException(exceptionClassName, message, 0);
  if (message != nullptr) host::REALUnlockString(message);
}

}  // namespace

void RaiseNamedException(const char* exceptionClassName, const char* text) noexcept {
  RaiseAndRelease(exceptionClassName, CString2RB(text, kTextEncodingUTF8));
}

// CString2RB adds nothing for UTF-8 but the count, which the caller gives
// here; a null text gives a nil message there as here.
void RaiseNamedException(const char* exceptionClassName, const char* text, std::size_t length) noexcept {
  RaiseAndRelease(exceptionClassName,
                  REALBuildUnicodeString(text, static_cast<std::int64_t>(length), kTextEncodingUTF8));
}

// One frame from the routine to the host calls: this is every refusal's path.
[[gnu::flatten]] void RaiseNamedText(const char* exceptionClassName, const char* text, std::int32_t length) noexcept {
  RaiseAndRelease(exceptionClassName, BuildUTF8String(text, length));
}

void RaiseNamedMessage(const char* exceptionClassName, const char* text, std::size_t length) noexcept {
  RaiseAndRelease(exceptionClassName, BuildUTF8StringOrNil(text, static_cast<std::int64_t>(length)));
}

void RaiseOutOfBounds(const char* text) noexcept { RaiseNamedException("OutOfBoundsException", text); }

namespace {

// Room for a translated message without touching the heap: 4095 bytes and the NUL.
constexpr std::size_t kFixedMessageSize = 4096;

// The length of the longest start of `text` (`length` bytes of UTF-8) that
// fits `room` bytes (at least 3) and ends where a character ends.
std::size_t CutAtCharacter(const char* text, std::size_t length, std::size_t room) noexcept {
  if (length <= room) return length;
  std::size_t cut = room;
  // At most three continuation bytes follow the first byte of a character.
  for (int back = 0; back < 3 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++back) --cut;
  return cut;
}

}  // namespace

// "Base: description", or "Base." without a description. A message longer
// than the fixed buffer gets a block of its own size; only when that cannot be
// had is it cut, before the first character that does not fit.
[[gnu::cold, gnu::noinline]] void TranslateCppException(const std::exception& exception) noexcept {
  const Translation translation = TranslationFor(exception);
  const char* description = exception.what();
  const bool described = description != nullptr && description[0] != '\0';
  const char* separator = described ? ": " : ".";
  const std::size_t baseLength = std::strlen(translation.baseText);
  const std::size_t separatorLength = described ? 2 : 1;
  const std::size_t descriptionLength = described ? std::strlen(description) : 0;
  const std::size_t length = baseLength + separatorLength + descriptionLength;

  char fixed[kFixedMessageSize];
  char* message = fixed;
  std::size_t room = sizeof fixed - 1;
  platform::ZeroedBlock block;
  if (length > room) {
    block.reset(platform::AllocateZeroed(length + 1));
    if (block != nullptr) {
      message = static_cast<char*>(block.get());
      room = length;
    }
  }
  // The base text and separator are short ASCII and always fit.
  std::memcpy(message, translation.baseText, baseLength);
  std::memcpy(message + baseLength, separator, separatorLength);
  const std::size_t head = baseLength + separatorLength;
  const std::size_t kept = CutAtCharacter(description, descriptionLength, room - head);
  if (kept > 0) std::memcpy(message + head, description, kept);
  message[head + kept] = '\0';
  RaiseNamedMessage(translation.hostClass, message, head + kept);
}

}  // namespace qvz
