// A registered class as the host read its records: its name, superclass, members and their
// declarations. Plain data: the host simulator fills it from a plugin's records, the answers
// document reader from a document (with no record and no routine addresses, only whether each
// routine is there).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/declaration.h"

namespace qvzhost {

enum class MemberKind { Constructor, Property, Method, SharedProperty, SharedMethod, Event, Constant };

// An exception delivered to the caller once a plugin routine returned.
struct RaisedException {
  std::string className;
  std::optional<std::string> message;  // nothing when the plugin set a nil Message (or none)
  int64_t errorNumber = 0;
  std::string ToString() const;  // "NilObjectException: NSURLRequestQVZ is nil (error number 0)"
  bool operator==(const RaisedException&) const = default;
};

struct AttributeInfo {
  std::string name, value;
};

struct PropertyInfo {
  const uint8_t* record = nullptr;
  std::string name;
  TypeRef type;
  uint32_t flags = 0;
  uintptr_t getter = 0, setter = 0;  // all-ones: served by the host from InstanceData
  int64_t fieldOffset = 0;
  bool shared = false;
  std::vector<AttributeInfo> attributes;
  bool HostGetter() const { return getter == ~uintptr_t{0}; }
  bool HostSetter() const { return setter == ~uintptr_t{0}; }
  bool ReadOnly() const { return setter == 0; }
  std::string Notation() const;  // "Handle As Integer"
};

struct MethodInfo {
  const uint8_t* record = nullptr;
  std::string text;  // the declaration as registered
  Declaration declaration;
  uintptr_t routine = 0, assignRoutine = 0;
  uint32_t flags = 0;
  bool shared = false;
  bool IsConstructor() const { return EqualsNoCase(declaration.name, "Constructor"); }
};

struct EventInfo {
  std::string text;
  Declaration declaration;
};

struct ConstantInfo {
  std::string text;
  Constant constant;
};

struct ClassInfo {
  uint8_t* record = nullptr;  // the plugin's ClassDefinition, as registered
  std::string name, superclassName;
  const ClassInfo* superclass = nullptr;
  uint32_t recordVersion = 0, flags = 0;
  int64_t instanceSize = 0;    // this class's own InstanceData
  int64_t instanceOffset = 0;  // filled in by the host
  int64_t totalSize = 0;       // header plus the InstanceData of the whole chain
  uintptr_t constructorRoutine = 0, destructorRoutine = 0;
  std::vector<PropertyInfo> properties, sharedProperties;
  std::vector<MethodInfo> methods, sharedMethods;
  std::vector<EventInfo> events;
  std::vector<ConstantInfo> constants;
  std::vector<AttributeInfo> attributes;
  bool IsA(std::string_view className) const;
};

}  // namespace qvzhost
