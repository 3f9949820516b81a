// Handle: an Integer served by the host from the first 8 bytes of the declaring class's
// InstanceData, which user code owns and no routine of the plugin writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "plugin_fixture.h"

namespace {

using qvzhost::ClassInfo;
using qvzhost::PropertyInfo;
using qvzhost::Value;
using qvztest::LoadPlugin;

// Checks Handle from two sides at once: through the host's Set and Get, and through the raw
// instance bytes read by WordAt. HandleOf climbs the superclass chain to find the declaring class,
// because that class's instanceOffset locates the word even when the instance is of a subclass.
// InertArguments fills the required parameters so that the registered methods can be called in
// bulk and Handle checked after each call. The values below cover eight different bytes, all bits
// set, the sign bit alone, and a return to zero after non-zero values.
constexpr int64_t kValues[] = {0x1122334455667788, -1, INT64_MIN, 0};

// The Handle property a class answers with, and the class that declares it.
const PropertyInfo* HandleOf(const ClassInfo& cls, const ClassInfo** owner) {
  // The nearest class wins. The owner is written on a hit alone, so after a nullptr result it
  // still holds what the caller put there.
  for (const ClassInfo* c = &cls; c != nullptr; c = c->superclass) {
    for (const auto& p : c->properties) {
      if (p.name == "Handle") {
        *owner = c;
        return &p;
      }
    }
  }
  return nullptr;
}

int64_t WordAt(const uint8_t* memory, int64_t offset) {
  int64_t word = 0;
  // Copying the bytes avoids any need for alignment at the offset; the caller must make sure that
  // eight bytes are readable there.
  std::memcpy(&word, memory + offset, sizeof word);
  return word;
}

// 0, 0.0, false or nil for each required parameter.
std::vector<Value> InertArguments(const qvzhost::Declaration& declaration) {
  std::vector<Value> args;
  // Optional parameters are left out, so a method whose parameters are all optional gets an empty
  // list.
  for (size_t i = 0; i < declaration.RequiredCount(); ++i) {
    switch (declaration.parameters[i].type.kind) {
      case qvzhost::TypeKind::Integer:
        args.push_back(Value::Integer(0));
        break;
      case qvzhost::TypeKind::Double:
        args.push_back(Value::Double(0.0));
        break;
      case qvzhost::TypeKind::Boolean:
        args.push_back(Value::Boolean(false));
        break;
      case qvzhost::TypeKind::String:
      case qvzhost::TypeKind::Object:
        args.push_back(Value::Nil());
        break;
    }
  }
  return args;
}

TEST(Handle, RoundTripsThroughTheHostOnEveryClass) {
  auto host = LoadPlugin();
  // A fixed count keeps the loop from passing on an empty or shortened class list.
  ASSERT_EQ(host->Classes().size(), 11u);
  for (const ClassInfo* cls : host->Classes()) {
    SCOPED_TRACE(cls->name);
    const ClassInfo* owner = nullptr;
    const PropertyInfo* handle = HandleOf(*cls, &owner);
    ASSERT_NE(handle, nullptr);
    // Two booleans are compared: for NSMutableURLRequestQVZ both must be false, since its Handle
    // comes from the parent, and for the other ten both must be true.
    EXPECT_EQ(owner == cls, cls->name != "NSMutableURLRequestQVZ") << "declared by " << owner->name;
    EXPECT_EQ(handle->type.name, "Integer");
    EXPECT_TRUE(handle->HostGetter() && handle->HostSetter());
    EXPECT_EQ(handle->fieldOffset, 0);

    const Value object = host->NewBare(cls->name);
    const uint8_t* memory = host->InstanceMemory(object);
    // Copied before the first Set, so a write that lands too low in the instance shows up as a
    // changed header.
    const std::vector<uint8_t> header(memory, memory + owner->instanceOffset);
    for (int64_t value : kValues) {
      host->Set(object, "Handle", Value::Integer(value));
      const Value read = host->Get(object, "Handle");
      EXPECT_EQ(read.kind, Value::Kind::Integer);
      EXPECT_EQ(read.integer, value);
      EXPECT_EQ(WordAt(memory, owner->instanceOffset), value);
      // InstanceData is 16 bytes, so this second word catches a Set that writes past the first
      // eight.
      EXPECT_EQ(WordAt(memory, owner->instanceOffset + 8), 0) << "the rest of InstanceData";
      EXPECT_EQ(std::vector<uint8_t>(memory, memory + owner->instanceOffset), header) << "the instance header";
    }
    host->Release(object);
  }
  EXPECT_TRUE(host->TakeEvents().empty());
  qvztest::ExpectLedgerBalanced(*host);
}

// Every member of an instance leaves the Handle user code assigned.
TEST(Handle, NoMemberWritesIt) {
  auto host = LoadPlugin();
  for (const ClassInfo* cls : host->Classes()) {
    SCOPED_TRACE(cls->name);
    const Value object = host->NewBare(cls->name);
    // Non-zero and with no byte repeated, so that even a partial overwrite by a method changes the
    // value read back.
    host->Set(object, "Handle", Value::Integer(0x0102030405060708));
    // Climbing the chain also runs the parent's methods on the NSMutableURLRequestQVZ instance.
    for (const ClassInfo* c = cls; c != nullptr; c = c->superclass) {
      for (const auto& m : c->methods) {
        // Constructors refuse here (Handle is set) or accept; either way Handle stays.
        host->Release(host->CallMethod(m, object, InertArguments(m.declaration)));
        EXPECT_EQ(host->Get(object, "Handle").integer, 0x0102030405060708) << m.text;
      }
    }
    host->Release(object);
  }
  // The calls with inert arguments may raise or trace; what they report is dropped because this
  // test is about Handle alone.
  host->TakeEvents();
  qvztest::ExpectLedgerBalanced(*host);
}

// NSMutableURLRequestQVZ has no InstanceData of its own: it reads and writes its parent's, and
// the parent's guarded constructor, run on a mutable instance, sees it.
TEST(Handle, SubclassInstanceUsesItsParentsHandle) {
  auto host = LoadPlugin();
  const ClassInfo& parent = host->Class("NSURLRequestQVZ");
  const ClassInfo& mutableRequest = host->Class("NSMutableURLRequestQVZ");
  ASSERT_TRUE(mutableRequest.properties.empty());
  const Value url = Value::String("https://example.com/");

  const Value object = host->New("NSMutableURLRequestQVZ", {url});
  ASSERT_FALSE(object.IsNil());
  // Set after construction, so the parent's constructor called below finds a non-zero Handle.
  host->Set(object, "Handle", Value::Integer(0x1122334455667788));
  EXPECT_EQ(WordAt(host->InstanceMemory(object), parent.instanceOffset), 0x1122334455667788);
  EXPECT_EQ(host->Get(object, "Handle").integer, 0x1122334455667788);

  const auto& parentConstructor = qvztest::MethodByText(parent, "Constructor(url as string)");
  const auto& ownConstructor = qvztest::MethodByText(mutableRequest, "Constructor(url as string)");
  // Passing the parent's method record runs that constructor on the subclass instance, although
  // the subclass registers one with the same text.
  host->CallMethod(parentConstructor, object, {url});
  EXPECT_EQ(qvztest::TakeEventTexts(*host),
            std::vector<std::string>{"UnsupportedOperationException: Constructor called too often. Object is already "
                                     "initialized. (error number 0)"});
  host->CallMethod(ownConstructor, object, {url});
  EXPECT_TRUE(qvztest::TakeEventTexts(*host).empty()) << "the subclass's own constructors do not guard";

  // Zero reopens the guard: the same parent constructor on the same object now raises nothing.
  host->Set(object, "Handle", Value::Integer(0));
  host->CallMethod(parentConstructor, object, {url});
  EXPECT_TRUE(qvztest::TakeEventTexts(*host).empty());
  host->Release(object);
  qvztest::ExpectLedgerBalanced(*host);
}

}  // namespace
