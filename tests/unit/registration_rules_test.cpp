// The version-dependent rules applied to every record before registration.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bridge/debug_trace.h"
#include "bridge/host_api.h"
#include "bridge/host_version.h"
#include "bridge/registration.h"
#include "plugin/plugin_main.h"
#include "tests/support/environment.h"

namespace qvz {
namespace {

TEST(ClassRecordVersion, FollowsTheHostVersionThresholds) {
  const struct {
    double host;
    std::uint32_t version;
  } cases[] = {
      {0.0, 9},      {2010.029, 9}, {2011.99, 9},   {2012.0, 10},  {2012.99, 10}, {2013.0, 11},
      {2013.02, 11}, {2013.03, 12}, {2013.035, 12}, {2013.04, 13}, {2019.02, 13}, {2025.0, 13},
  };
  for (const auto& c : cases) EXPECT_EQ(ClassRecordVersionFor(c.host), c.version) << "host " << c.host;
}

TEST(FlagRule, RewritesLegacyBitsBelow2020_02AndTheObsoleteBitByVersion) {
  const struct {
    std::uint32_t flags;
    double host;
    std::uint32_t expected;
  } cases[] = {
      // 0x308 family: rewritten below 2020.02 only, and never with bit 0x400.
      {0x308, 2020.01, 0x4},
      {0x30A, 2020.01, 0x6},
      {0x308, 2020.02, 0x308},
      {0x30A, 2025.0, 0x30A},
      {0x708, 2019.0, 0x708},
      {0x70A, 2019.0, 0x70A},
      {0x318, 2019.0, 0x14},
      {0x208, 2019.0, 0x208},
      // Values the rule leaves alone.
      {0x4, 2019.0, 0x4},
      {0x84, 2019.0, 0x84},
      {0x26, 2019.0, 0x26},
      {0x6, 0.0, 0x6},
      // Bit 0x40000 is always cleared; from 2010.029 on it turns into 0x4.
      {0x40000, 2010.029, 0x4},
      {0x40000, 2010.028, 0x0},
      {0x40000, 0.0, 0x0},
      {0x40002, 2025.0, 0x6},
      // Both rules in turn.
      {0x40308, 2019.0, 0x4},
      {0x40308, 2010.0, 0x4},
      {0x40308, 2025.0, 0x30C},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AdaptFlag(c.flags, c.host), c.expected) << std::hex << "flags 0x" << c.flags << " host " << c.host;
  }
}

// A hand-made record tree registered through the same path as the catalogue.
struct Captured {
  std::vector<ClassDefinition*> registered;
};
Captured* Capture = nullptr;

void CapturePluginRegisterClass(ClassDefinition* definition) { Capture->registered.push_back(definition); }

void* RegisterOnlyResolver(const char* name) {
  return std::string_view(name) == "PluginRegisterClass" ? reinterpret_cast<void*>(&CapturePluginRegisterClass)
                                                         : nullptr;
}

TEST(RegisterClassDefinition, RoundsSizesStampsVersionAndWalksOnlyPresentArrays) {
  Captured captured;
  Capture = &captured;
  HostResolver = RegisterOnlyResolver;
  ResetHostEntryCache();
  HostVersion = 2019.0;
  ClassRecordVersion = ClassRecordVersionFor(HostVersion);

  MethodDefinition methods[] = {{.declaration = "a", .methodFlags = 0x308}, {.declaration = "b", .methodFlags = 0x308}};
  PropertyDefinition shared[] = {{.propertyName = "p", .typeName = "Integer", .propertyFlags = 0x30A}};
  const struct { std::int64_t size, rounded; } sizes[] = {{0, 0}, {1, 16}, {8, 16}, {16, 16}, {17, 32}, {100, 112}};
  for (const auto& s : sizes) {
    ClassDefinition definition{.recordVersion = kUnstampedRecordVersion, .className = "T", .instanceSize = s.size};
    definition.methodList = methods;
    definition.methodCount = 1;         // only the first method is the host's
    definition.propertyList = nullptr;  // never walked, whatever the count
    definition.propertyCount = 5;
    definition.sharedPropertyList = shared;
    definition.sharedPropertyCount = 0;  // a count of 0 walks nothing
    definition.sharedMethodList = methods + 1;
    definition.sharedMethodCount = -3;  // nor does a negative one
    definition.classFlags = 0x308;
    methods[0].methodFlags = methods[1].methodFlags = 0x308;
    RegisterClassDefinition(definition);
    EXPECT_EQ(definition.instanceSize, s.rounded);
    EXPECT_EQ(definition.recordVersion, 13u);
    EXPECT_EQ(definition.classFlags, 0x4u);
    EXPECT_EQ(methods[0].methodFlags, 0x4u);
    EXPECT_EQ(methods[1].methodFlags, 0x308u);
    EXPECT_EQ(shared[0].propertyFlags, 0x30Au);
  }
  EXPECT_EQ(captured.registered.size(), std::size(sizes));
  HostResolver = nullptr;
  ResetHostEntryCache();
  Capture = nullptr;
}

// A host that hands over no resolver: the record version follows the host
// version already known, and nothing else happens (no lookup, no
// registration, no reading of QVZDEBUG).
TEST(REALPluginMain, WithoutAResolverRegistersNothing) {
  Captured captured;
  Capture = &captured;
  qvztest::SetEnvironment("QVZDEBUG", "1");
  DebugEnabled = false;
  HostResolver = RegisterOnlyResolver;
  HostVersion = 2013.03;
  REALPluginMain(nullptr);
  EXPECT_EQ(HostResolver, nullptr);
  EXPECT_EQ(HostVersion, 2013.03);
  EXPECT_EQ(ClassRecordVersion, 12u);
  EXPECT_TRUE(captured.registered.empty());
  EXPECT_FALSE(DebugEnabled.load());
  // The same host with its resolver: the version entry is missing, the classes are registered.
  REALPluginMain(RegisterOnlyResolver);
  EXPECT_EQ(captured.registered.size(), 11u);
  EXPECT_TRUE(DebugEnabled.load());
  qvztest::UnsetEnvironment("QVZDEBUG");
  DebugEnabled = false;
  HostResolver = nullptr;
  ResetHostEntryCache();
  Capture = nullptr;
}

}  // namespace
}  // namespace qvz
