// Start-up of the real plugin library through the host simulator, with a random host version (or
// none) and a random set of missing entry points. Every load is a fresh one: the library is
// unloaded after each input, so records adapted for one version never meet another.
//
// Checked: no crash; the host refuses no record; eleven classes when the host offers
// "PluginRegisterClass" (none otherwise), each stamped with the record version for the host
// version; "RegisterPluginVersion" told that version when offered; NSURLCacheQVZ's dateTime
// overload only from 2019.02 on; start-up writes no trace line even with QVZDEBUG set; it
// obtains no host reference; the library really unloads.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "host/entry_list.h"
#include "host/host.h"

namespace {

constexpr double kVersions[] = {0.0,     2009.0,  2010.028, 2010.029, 2011.99, 2012.0,  2012.99,
                                2013.0,  2013.02, 2013.03,  2013.04,  2015.0,  2019.01, 2019.02,
                                2020.01, 2020.02, 2020.03,  2024.01,  -1.0,    1e300};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz_registration: %s\n", what.c_str());
  std::abort();
}

std::uint32_t RecordVersionFor(double v) {
  if (v >= 2013.04) return 13;
  if (v >= 2013.03) return 12;
  if (v >= 2013.0) return 11;
  if (v >= 2012.0) return 10;
  return 9;
}

}  // namespace

// AddressSanitizer's defaults for this target (ASAN_OPTIONS still wins). Each input makes and
// frees a few hundred small blocks while the host reads the records, and ASan records a stack for
// each: ten frames instead of thirty still name the host routine and the plugin call that led to
// it in a report, and cost a third. The quarantine keeps freed blocks poisoned for the last 32 MB
// of frees, some hundred inputs' worth, instead of 256 MB: a use after free within an input, or
// from one input into the next, is caught as before, and the process stays small. Neither option
// changes what is checked on any access.
extern "C" const char* __asan_default_options() { return "malloc_context_size=10:quarantine_size_mb=32"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  qvzhost::HostOptions options;
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      options.hostVersion = std::nullopt;
      break;
    case 1: {
      // Any finite value; a NaN version is no host's.
      const double v = in.ConsumeFloatingPoint<double>();
      options.hostVersion = std::isfinite(v) ? v : 2020.02;
      break;
    }
    default:
      options.hostVersion = in.PickValueInArray(kVersions);
  }
  const std::uint32_t missing = in.ConsumeIntegral<std::uint32_t>();
  for (std::size_t i = 0; i < qvzhost::kEntryCount; ++i) {
    if ((missing >> i & 1) != 0) options.missingEntries.insert(qvzhost::kEntryNames[i]);
  }
  const bool debug = in.ConsumeBool();
  if (debug) {
    setenv("QVZDEBUG", "yes", 1);
  } else {
    unsetenv("QVZDEBUG");
  }

  const bool hasVersion = options.hostVersion && options.missingEntries.count("REALGetRBVersion") == 0;
  const double seen = hasVersion ? *options.hostVersion : 0.0;
  const bool registers = options.missingEntries.count("PluginRegisterClass") == 0;
  const bool reports = options.missingEntries.count("RegisterPluginVersion") == 0;

  {
    qvzhost::Host host(std::move(options));
    try {
      host.Load(QVZ_PLUGIN_PATH);
    } catch (const qvzhost::HostError& e) {
      Fail(std::string("load failed: ") + e.what());
    }
    for (const qvzhost::Refusal& r : host.Refusals()) Fail("refused: " + r.ToString());
    if (host.Classes().size() != (registers ? 11u : 0u)) {
      Fail("registered " + std::to_string(host.Classes().size()) + " classes");
    }
    for (const qvzhost::ClassInfo* c : host.Classes()) {
      if (c->recordVersion != RecordVersionFor(seen)) {
        Fail(c->name + " stamped with record version " + std::to_string(c->recordVersion));
      }
    }
    if (registers) {
      const std::size_t cacheMethods = host.Class("NSURLCacheQVZ").methods.size();
      if (cacheMethods != (seen >= 2019.02 ? 7u : 6u))
        Fail("NSURLCacheQVZ has " + std::to_string(cacheMethods) + " methods");
    }
    const std::optional<std::int32_t> reported = host.ReportedRecordVersion();
    if (reports != reported.has_value()) Fail("RegisterPluginVersion called against the host's offer");
    if (reported && static_cast<std::uint32_t>(*reported) != RecordVersionFor(seen)) {
      Fail("reported record version " + std::to_string(*reported));
    }
    const auto lines = host.TakeTraceLines();
    if (!lines.empty()) Fail("start-up wrote a trace line: " + lines.front());
    if (!host.Ledger().Balanced()) Fail("ledger after start-up: " + host.Ledger().Summary());
    if (!host.Unload()) Fail("the library stayed loaded after unloading");
  }
  unsetenv("QVZDEBUG");
  return 0;
}
