#include "bridge/exception_bridge.h"

#include <cstdio>
#include <new>
#include <stdexcept>
#include <typeinfo>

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

// CString2RB adds nothing for UTF-8 but the count, which the caller gives here.
void RaiseNamedException(const char* exceptionClassName, const char* text, std::size_t length) noexcept {
  HostString message =
      text != nullptr ? REALBuildUnicodeString(text, static_cast<std::int64_t>(length), kTextEncodingUTF8) : nullptr;
  RaiseAndRelease(exceptionClassName, message);
}

void RaiseOutOfBounds(const char* text) noexcept { RaiseNamedException("OutOfBoundsException", text); }

void TranslateCppException(const std::exception& exception) noexcept {
  const Translation translation = TranslationFor(exception);
  const char* description = exception.what();
  char message[4096];
  if (description != nullptr && description[0] != '\0') {
    std::snprintf(message, sizeof message, "%s: %s", translation.baseText, description);
  } else {
    std::snprintf(message, sizeof message, "%s.", translation.baseText);
  }
  RaiseNamedException(translation.hostClass, message);
}

}  // namespace qvz
