// A load floor of the plugin's shape without its code: writable records holding as many
// pointers as the class tables, each one a relocation the loader writes at load time.
#include <array>
#include <cstddef>
#include <cstdint>

namespace {

constexpr std::size_t kPointers = 446;  // the class tables' relocations today (readelf -r)

struct Record {
  const char* text;
  std::uintptr_t rest[3];  // 32 bytes a record, 14 KB in all, as the tables
};

constexpr char kText[] = "Constructor(request as NSURLRequestQVZ)";

constexpr std::array<Record, kPointers> Records() {
  std::array<Record, kPointers> records{};
  for (std::size_t i = 0; i < kPointers; ++i) records[i].text = kText + i % 8;
  return records;
}

}  // namespace

// Constant-initialised, as the tables are: nothing runs at load.
extern "C" {
__attribute__((visibility("default"))) constinit std::array<Record, kPointers> QVZBenchRecords = Records();
}
