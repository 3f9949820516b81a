// Empty routines of the plugin's signatures, in a library of their own loaded
// like the plugin: a call into a far library costs more than one into the
// executable on some processors, and the floor must pay it too.
#include <cstdint>

#define QVZ_FLOOR extern "C" __attribute__((visibility("default")))

QVZ_FLOOR void QVZFloorEmpty(void*) {}
QVZ_FLOOR std::int64_t QVZFloorEmptyInteger(void*) { return 0; }
QVZ_FLOOR bool QVZFloorEmptyBoolean(void*) { return false; }
QVZ_FLOOR double QVZFloorEmptyDouble(void*) { return 0.0; }

// The host calls of a refused constructor, made directly from a library as the
// plugin makes them, with the message and its length known.
QVZ_FLOOR void QVZFloorRaise(void* const volatile* entries, const char* message, std::int32_t length) {
  using Build = void* (*)(const void*, std::int32_t, std::uint32_t);
  using NewInstance = void* (*)(const char*);
  using SetString = bool (*)(void*, const char*, void*);
  using SetInteger = bool (*)(void*, const char*, std::int64_t);
  using Release = void (*)(void*);
  void* text = reinterpret_cast<Build>(entries[0])(message, length, 0x08000100);
  void* exception = reinterpret_cast<NewInstance>(entries[1])("NilObjectException");
  reinterpret_cast<SetString>(entries[2])(exception, "Message", text);
  reinterpret_cast<SetInteger>(entries[3])(exception, "ErrorNumber", 0);
  reinterpret_cast<Release>(entries[4])(exception);  // RuntimeRaiseException
  reinterpret_cast<Release>(entries[5])(exception);  // REALUnlockObject
  reinterpret_cast<Release>(entries[6])(text);       // REALUnlockString
}
