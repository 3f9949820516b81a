// Start-up: REALPluginMain, the host version and the registration sequence.
#pragma once

#include <cstdint>
#include <span>

#include "bridge/class_records.h"
#include "bridge/host_api.h"

#if defined(_WIN32)
#define QVZ_EXPORT extern "C" __declspec(dllexport)
#else
#define QVZ_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// The plugin's one export, called once by the host before anything else.
QVZ_EXPORT void REALPluginMain(qvz::HostResolverFunction resolver) noexcept;

namespace qvz {

// Set at start-up, read afterwards.
extern double HostVersion;
extern std::uint32_t ClassRecordVersion;

// Host version thresholds.
inline constexpr double kHost2010_029 = 2010.029;
inline constexpr double kHost2012_0 = 2012.0;
inline constexpr double kHost2013_0 = 2013.0;
inline constexpr double kHost2013_03 = 2013.03;
inline constexpr double kHost2013_04 = 2013.04;
inline constexpr double kHost2019_02 = 2019.02;
inline constexpr double kHost2020_02 = 2020.02;

// Record version the plugin speaks to a host of `hostVersion` (9 to 13).
std::uint32_t ClassRecordVersionFor(double hostVersion) noexcept;

// Flag value `flags` as a host of `hostVersion` understands it.
std::uint32_t AdaptFlag(std::uint32_t flags, double hostVersion) noexcept;

// Reads "QVZDEBUG": "1", "true" or "yes" in any letter case turn the trace on.
void PluginCommonInit() noexcept;

// The catalogue's registration: PluginCommonInit, the host-dependent trim,
// then every class in order.
void RegisterClasses() noexcept;

// Registers `classes` in order, each through RegisterClassDefinition.
void RegisterClassList(std::span<ClassDefinition* const> classes) noexcept;

// Adapts one record tree to HostVersion and hands it to PluginRegisterClass.
void RegisterClassDefinition(ClassDefinition& definition) noexcept;
void AdaptFlagsToHost(ClassDefinition& definition) noexcept;

}  // namespace qvz
