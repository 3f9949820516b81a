#include "host/registration.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/invoke.h"
#include "host/record_layout.h"
#include "host/values.h"

namespace qvzhost::detail {

namespace {

// All bits set, at the width of a pointer. As a method's routine, or as a class constructor or
// destructor, this value is a fault; accessors of properties follow rules of their own in
// PropertyRecord.
constexpr uintptr_t kAllOnes = ~uintptr_t{0};

// The newest record version a host of `version` reads.
int MaxRecordVersion(const std::optional<double>& version) {
  // No version counts as 0.0, the oldest host. The thresholds run from newest to oldest and the
  // first match wins, so 2013.03 gives 12 and 2012.5 gives 10; with 2012.0 tested first, every
  // later version would stop at 10.
  const double v = version.value_or(0.0);
  if (v >= 2013.04) return 13;
  if (v >= 2013.03) return 12;
  if (v >= 2013.0) return 11;
  if (v >= 2012.0) return 10;
  return 9;
}

// Compares the whole value, not single bits: 0x4 and 0x84 pass, while 0x80, 0x2 or 0 alone fail.
// The same table serves classes, properties and methods. 0x308 passes from 2020.02 on and fails
// for 2019.04 or for a host without a version.
bool FlagKnown(uint32_t flags, const std::optional<double>& version) {
  // Hosts before 2020.02 know nothing of the 0x300 bits.
  const bool current = version.value_or(0.0) >= 2020.02;
  switch (flags) {
    case 0x4:
    case 0x6:
    case 0x84:
    case 0x26:
      return true;
    case 0x308:
    case 0x30A:
      return current;
    default:
      return false;
  }
}

// The types a property may have when the host reads or writes its field directly instead of
// calling a routine; PropertyRecord refuses the rest.
bool TypeHostServed(TypeKind kind) {
  return kind == TypeKind::Integer || kind == TypeKind::Boolean || kind == TypeKind::Double;
}

// Overloads differ in their parameter types and byref marks, not in names or letter case.
bool SameOverload(const Declaration& a, const Declaration& b) {
  // Types are compared pairwise by position. Result types and parameter names play no part, so two
  // declarations that differ only in those still count as one overload.
  if (a.parameters.size() != b.parameters.size() || !EqualsNoCase(a.name, b.name)) return false;
  for (size_t i = 0; i < a.parameters.size(); ++i) {
    const Parameter& p = a.parameters[i];
    const Parameter& q = b.parameters[i];
    if (p.byRef != q.byRef || !EqualsNoCase(p.type.name, q.type.name)) return false;
  }
  return true;
}

// Room for the records of a list up front; a count no real class has reserves no more than this.
template <typename T>
void Reserve(std::vector<T>& into, int64_t count) {
  // `count` comes straight from the record, so it is bounded before memory is asked for: 5000
  // reserves 1024 more places, 3 reserves 3, and zero or less reserves nothing. The vector can
  // still grow past this as records are added.
  constexpr int64_t kMost = 1024;
  if (count > 0) into.reserve(into.size() + static_cast<size_t>(std::min(count, kMost)));
}

using Fault = std::optional<std::string>;

// The checks of one class's records. Each sets `where` to the record it reads, so a fault
// names it.
struct ClassCheck {
  // Filled in while the checks run, so later checks can use earlier fields; Register stores it
  // only if no fault comes back.
  ClassInfo& cls;
  const std::optional<double>& hostVersion;
  std::string where = "ClassDefinition";

  // A positive count with a null list is a fault; a null list with a count of zero or less is
  // simply empty. `owner` is the text placed before the record's number, and is empty for the
  // class's own attributes.
  Fault Attributes(std::vector<AttributeInfo>& out, const uint8_t* list, int64_t count, const std::string& owner) {
    if (count > 0 && list == nullptr) {
      where = owner;
      return "attributeCount " + std::to_string(count) + " with a null attributeList";
    }
    for (int64_t i = 0; list != nullptr && i < count; ++i) {
      // The label is set ahead of the checks, so it is right whichever of them fails: owner
      // `property 2 Size` gives `property 2 Size attribute 0`, an empty owner gives `attribute 0`.
      const uint8_t* a = list + i * record::kAttributeSize;
      where = owner + (owner.empty() ? "" : " ") + "attribute " + std::to_string(i);
      const char* name = record::Text(a, record::kAttributeName);
      const char* value = record::Text(a, record::kAttributeValue);
      // Both null tests must come before push_back, which builds its entry from the raw pointers.
      // An empty value is not null and gets past the second test.
      if (name == nullptr || !IsIdentifier(name)) return "attribute name missing or not a name";
      if (value == nullptr) return "attribute value is null";
      if (auto bad = record::NotAscii(value)) return *bad;
      out.push_back({name, value});
    }
    return std::nullopt;
  }

  // Serves both property lists; `shared` picks the target vector, the wording of faults and, in
  // PropertyRecord, whether host accessors are allowed.
  Fault Properties(const uint8_t* list, int64_t count, bool shared) {
    const char* kind = shared ? "shared property" : "property";
    if (count > 0 && list == nullptr) {
      where = std::string(kind) + " list";
      return std::string(shared ? "sharedPropertyCount " : "propertyCount ") + std::to_string(count) +
             " with a null list";
    }
    auto& into = shared ? cls.sharedProperties : cls.properties;
    if (list != nullptr) Reserve(into, count);
    for (int64_t i = 0; list != nullptr && i < count; ++i) {
      const uint8_t* p = list + i * record::kPropertySize;
      const char* name = record::Text(p, record::kPropName);
      // Named only for a fault (or for its attributes): naming every record costs more than checking it.
      auto named = [&] {
        return std::string(kind) + " " + std::to_string(i) + (name != nullptr ? std::string(" ") + name : "");
      };
      PropertyInfo info;
      Fault fault = PropertyRecord(p, name, shared, info, named);
      if (fault) {
        // PropertyRecord leaves `where` empty until it reads attributes, so empty means the
        // property's own label is needed; otherwise the attribute's label stays.
        if (where.empty()) where = named();
        return fault;
      }
      into.push_back(std::move(info));
    }
    return std::nullopt;
  }

  // One property record; sets `where` only when its attributes are read.
  template <typename Named>
  Fault PropertyRecord(const uint8_t* p, const char* name, bool shared, PropertyInfo& info, const Named& named) {
    where.clear();
    info.record = p;
    info.shared = shared;
    if (name == nullptr || !IsIdentifier(name)) return "propertyName missing or not a name";
    info.name = name;
    if (!record::ReservedClear(p, record::kPropReserved)) return "reserved slot not 0";
    const char* type = record::Text(p, record::kPropType);
    if (type == nullptr) return "typeName is null";
    auto parsed = ParseTypeName(type);
    if (!parsed) return "typeName \"" + std::string(type) + "\": " + parsed.error;
    info.type = std::move(*parsed.value);
    info.flags = record::U32(p, record::kPropFlags);
    if (!FlagKnown(info.flags, hostVersion)) return "unknown propertyFlags " + Hex(info.flags);
    info.getter = record::U64(p, record::kPropGetter);
    info.setter = record::U64(p, record::kPropSetter);
    info.fieldOffset = record::I64(p, record::kPropFieldOffset);
    // Only the getter is required; a setter of 0 raises no fault.
    if (info.getter == 0) return "no getterRoutine";
    if (info.HostGetter() || info.HostSetter()) {
      if (shared) return "all-ones accessor on a shared property";
      if (!TypeHostServed(info.type.kind)) return "all-ones accessor for type " + info.type.name;
      // The field's eight bytes must start on a multiple of 8 and lie wholly inside this class's
      // own data. With instanceSize 32, offset 24 passes because 24 + 8 = 32, while 32, 12 and -8
      // fail. Class must therefore set instanceSize before it walks the properties.
      if (info.fieldOffset < 0 || info.fieldOffset % 8 != 0 || info.fieldOffset + 8 > cls.instanceSize)
        return "fieldOffset " + std::to_string(info.fieldOffset) + " outside the class's InstanceData of " +
               std::to_string(cls.instanceSize) + " bytes";
    }
    const int64_t attributeCount = record::I64(p, record::kPropAttributeCount);
    if (attributeCount > 0) {
      // A later fault of this property names the last attribute read.
      if (auto fault = Attributes(info.attributes, record::Ptr(p, record::kPropAttributeList), attributeCount, named()))
        return fault;
    }
    // `info` joins the list only after this returns, so it meets earlier records alone. Shared and
    // other properties are compared within their own lists; one name used in both raises no fault
    // here.
    for (const auto& other : shared ? cls.sharedProperties : cls.properties) {
      if (EqualsNoCase(other.name, info.name)) return "duplicate property";
    }
    return std::nullopt;
  }

  Fault Methods(const uint8_t* list, int64_t count, bool shared) {
    const char* kind = shared ? "shared method" : "method";
    if (count > 0 && list == nullptr) {
      where = std::string(kind) + " list";
      return std::string(shared ? "sharedMethodCount " : "methodCount ") + std::to_string(count) + " with a null list";
    }
    auto& into = shared ? cls.sharedMethods : cls.methods;
    if (list != nullptr) Reserve(into, count);
    for (int64_t i = 0; list != nullptr && i < count; ++i) {
      const uint8_t* m = list + i * record::kMethodSize;
      const char* text = record::Text(m, record::kMethodDeclaration);
      MethodInfo info;
      // `into` doubles as the list of earlier methods for the duplicate check. The new method is
      // appended only after it passes, so it is not compared with itself.
      if (Fault fault = Method(m, text, shared, info, into)) {
        // Named only for a fault: naming every record costs more than checking it.
        where = std::string(kind) + " " + std::to_string(i) + (text != nullptr ? Cat({" ", Quote(text)}) : "");
        return fault;
      }
      into.push_back(std::move(info));
    }
    return std::nullopt;
  }

  Fault Method(const uint8_t* m, const char* text, bool shared, MethodInfo& info,
               const std::vector<MethodInfo>& before) {
    info.record = m;
    info.shared = shared;
    if (text == nullptr) return "declaration is null";
    if (auto bad = record::NotAscii(text)) return *bad;
    info.text = text;
    auto parsed = ParseDeclaration(text);
    if (!parsed) return "declaration does not parse: " + parsed.error;
    info.declaration = std::move(*parsed.value);
    if (!record::ReservedClear(m, record::kMethodReserved)) return "reserved slot not 0";
    info.routine = record::U64(m, record::kMethodRoutine);
    info.assignRoutine = record::U64(m, record::kMethodAssign);
    info.flags = record::U32(m, record::kMethodFlags);
    if (info.routine == 0) return "routine is null";
    if (info.routine == kAllOnes || info.assignRoutine == kAllOnes) return "all-ones routine on a method";
    if (!FlagKnown(info.flags, hostVersion)) return "unknown methodFlags " + Hex(info.flags);
    if (info.IsConstructor()) {
      if (shared) return "a shared Constructor";
      if (info.declaration.result) return "a Constructor with a result type";
    }
    // An assign routine is accepted only on a declaration with a result and no parameters; 0 means
    // the method has none.
    if (info.assignRoutine != 0 && (!info.declaration.result || !info.declaration.parameters.empty()))
      return "assignRoutine on a method that is not a parameterless function";
    // A method that is not shared uses one argument beyond its declared parameters, so exactly
    // kMaxInvokeArgs parameters pass for a shared method and are one too many for the others.
    if (info.declaration.parameters.size() + (shared ? 0 : 1) > kMaxInvokeArgs)
      return "more parameters than this host passes";
    for (const MethodInfo& other : before) {
      if (SameOverload(other.declaration, info.declaration)) return "duplicate overload";
    }
    return std::nullopt;
  }

  Fault Events(const uint8_t* list, int64_t count) {
    if (count > 0 && list == nullptr) {
      where = "event list";
      return "eventCount " + std::to_string(count) + " with a null list";
    }
    if (list != nullptr) Reserve(cls.events, count);
    for (int64_t i = 0; list != nullptr && i < count; ++i) {
      const uint8_t* e = list + i * record::kEventSize;
      const char* text = record::Text(e, record::kEventDeclaration);
      // EventRecord appends to cls.events itself once the declaration parses, so this loop only
      // has to label a fault. Constants works the same way.
      if (Fault fault = EventRecord(e, text)) {
        where = "event " + std::to_string(i) + (text != nullptr ? Cat({" ", Quote(text)}) : "");
        return fault;
      }
    }
    return std::nullopt;
  }

  Fault EventRecord(const uint8_t* e, const char* text) {
    if (text == nullptr) return "declaration is null";
    if (!record::ReservedClear(e, record::kEventReserved)) return "reserved slot not 0";
    auto parsed = ParseDeclaration(text);
    if (!parsed) return "declaration does not parse: " + parsed.error;
    cls.events.push_back({text, std::move(*parsed.value)});
    return std::nullopt;
  }

  Fault Constants(const uint8_t* list, int64_t count) {
    if (count > 0 && list == nullptr) {
      where = "constant list";
      return "constantCount " + std::to_string(count) + " with a null list";
    }
    if (list != nullptr) Reserve(cls.constants, count);
    for (int64_t i = 0; list != nullptr && i < count; ++i) {
      const uint8_t* c = list + i * record::kConstantSize;
      const char* text = record::Text(c, record::kConstantDeclaration);
      if (Fault fault = ConstantRecord(c, text)) {
        where = "constant " + std::to_string(i) + (text != nullptr ? Cat({" ", Quote(text)}) : "");
        return fault;
      }
    }
    return std::nullopt;
  }

  Fault ConstantRecord(const uint8_t* c, const char* text) {
    if (text == nullptr) return "declaration is null";
    if (!record::ReservedClear(c, record::kConstantReserved)) return "reserved slot not 0";
    // One text yields both the name and the value of the constant, which is why it has a parser of
    // its own.
    auto parsed = ParseConstant(text);
    if (!parsed) return "declaration does not parse: " + parsed.error;
    cls.constants.push_back({text, std::move(*parsed.value)});
    return std::nullopt;
  }

  // The ClassDefinition's own fields, then its lists in the order the host reads them.
  Fault Class(const uint8_t* r, const Registry& registry) {
    // Stored before the other checks so that a refusal for a later fault can name the class; until
    // then Register writes `?`.
    const char* name = record::Text(r, record::kClassName);
    if (name == nullptr || !IsIdentifier(name)) return "className missing or not a name";
    cls.name = name;
    cls.recordVersion = record::U32(r, record::kRecordVersion);
    const int maxVersion = MaxRecordVersion(hostVersion);
    if (cls.recordVersion < 9 || cls.recordVersion > 13)
      return "recordVersion " + std::to_string(cls.recordVersion) + " outside 9..13";
    // The range test above bounds the value before this cast. A host at 2012.0 reads up to 10, so
    // record version 11 passes that test and stops here.
    if (static_cast<int>(cls.recordVersion) > maxVersion)
      return "recordVersion " + std::to_string(cls.recordVersion) + " is newer than this host reads (" +
             std::to_string(maxVersion) + ")";
    // Compared only when a plugin version has been reported; otherwise any version that passed the
    // tests above will do.
    if (registry.reportedVersion && static_cast<int32_t>(cls.recordVersion) != *registry.reportedVersion)
      return "recordVersion " + std::to_string(cls.recordVersion) + " differs from the reported plugin version " +
             std::to_string(*registry.reportedVersion);
    if (registry.Find(cls.name) != nullptr) return "class already registered";
    if (const char* super = record::Text(r, record::kSuperclassName)) {
      cls.superclassName = super;
      // The class is not in the registry yet, so naming itself as superclass fails here, and a
      // chain of superclasses cannot form a loop. A null superclass name makes a class without
      // one.
      cls.superclass = registry.Find(super);
      if (cls.superclass == nullptr) return "superclass " + cls.superclassName + " is not registered";
    }
    cls.instanceSize = record::I64(r, record::kInstanceSize);
    if (cls.instanceSize < 0 || cls.instanceSize % 16 != 0)
      return "instanceSize " + std::to_string(cls.instanceSize) + " is not a multiple of 16";
    for (size_t offset : record::kClassReserved) {
      if (record::U64(r, offset) != 0) return "reserved slot at offset " + std::to_string(offset) + " not 0";
    }
    cls.flags = record::U32(r, record::kClassFlags);
    if (!FlagKnown(cls.flags, hostVersion)) return "unknown classFlags " + Hex(cls.flags);
    cls.constructorRoutine = record::U64(r, record::kConstructor);
    cls.destructorRoutine = record::U64(r, record::kDestructor);
    if (cls.constructorRoutine == kAllOnes || cls.destructorRoutine == kAllOnes)
      return "all-ones class constructor or destructor";
    // Own data starts where the superclass's data ends, or after the instance header when there is
    // none. A superclass at offset 64 with 32 bytes puts this class at 96, and 16 bytes of its own
    // make totalSize 112.
    cls.instanceOffset =
        cls.superclass != nullptr ? cls.superclass->instanceOffset + cls.superclass->instanceSize : kInstanceHeaderSize;
    cls.totalSize = cls.instanceOffset + cls.instanceSize;

    // The starting label `ClassDefinition` no longer fits once records are read, so each list
    // method sets `where` itself when it returns a fault.
    if (auto f = Properties(record::Ptr(r, record::kPropertyList), record::I64(r, record::kPropertyCount), false))
      return f;
    if (auto f = Methods(record::Ptr(r, record::kMethodList), record::I64(r, record::kMethodCount), false)) return f;
    if (auto f = Events(record::Ptr(r, record::kEventList), record::I64(r, record::kEventCount))) return f;
    if (auto f = Constants(record::Ptr(r, record::kConstantList), record::I64(r, record::kConstantCount))) return f;
    if (auto f = Attributes(cls.attributes, record::Ptr(r, record::kAttributeList),
                            record::I64(r, record::kAttributeCount), ""))
      return f;
    if (auto f =
            Properties(record::Ptr(r, record::kSharedPropertyList), record::I64(r, record::kSharedPropertyCount), true))
      return f;
    return Methods(record::Ptr(r, record::kSharedMethodList), record::I64(r, record::kSharedMethodCount), true);
  }
};

}  // namespace

// On a fault the registry gains a Refusal and nothing else, and the record stays as it was,
// because Class reads it through a const pointer.
bool Registry::Register(uint8_t* r, const std::optional<double>& hostVersion) {
  ClassInfo cls;
  ClassCheck check{cls, hostVersion};
  Fault fault = r == nullptr ? Fault("null ClassDefinition") : check.Class(r, *this);
  if (fault) {
    refusals.push_back({cls.name.empty() ? "?" : cls.name, check.where, *fault});
    return false;
  }
  cls.record = r;
  // The computed offset goes back into the caller's record, only after acceptance. memcpy writes
  // the eight bytes without needing the slot to be aligned.
  const uint64_t offset = static_cast<uint64_t>(cls.instanceOffset);
  std::memcpy(r + record::kInstanceOffset, &offset, 8);
  // The pointer must be taken after the move into `store`, not from the local `cls`. A deque keeps
  // its elements in place when more are pushed, so the pointers in `classes` and in each
  // `superclass` stay valid.
  store.push_back(std::move(cls));
  classes.push_back(&store.back());
  return true;
}

// Linear search that ignores letter case; null when no class has the name, which Class uses both
// to detect duplicates and to reject an unknown superclass.
const ClassInfo* Registry::Find(std::string_view name) const {
  for (const ClassInfo* c : classes) {
    if (EqualsNoCase(c->name, name)) return c;
  }
  return nullptr;
}

}  // namespace qvzhost::detail
