// The built plugin passes the check on the file as loaders see it, whatever its header fields
// that say nothing of its extent hold; a copy cut short anywhere is refused.
#include "host/plugin_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qvzhost {
namespace {

std::vector<char> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

std::string WriteCopy(const std::vector<char>& bytes, const std::string& name) {
  const std::string path = testing::TempDir() + name;
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

TEST(PluginFile, TheBuiltPluginPasses) { EXPECT_EQ(CheckPluginFile(QVZ_PLUGIN_PATH), std::nullopt); }

TEST(PluginFile, ACopyCutShortIsRefused) {
  const std::vector<char> bytes = ReadAll(QVZ_PLUGIN_PATH);
  ASSERT_GT(bytes.size(), 4096u);
  for (size_t keep : {size_t{64}, size_t{1000}, bytes.size() / 2, bytes.size() - 1}) {
    const std::string path = WriteCopy(std::vector<char>(bytes.begin(), bytes.begin() + keep), "cut.plugin");
    const auto error = CheckPluginFile(path);
    ASSERT_TRUE(error.has_value()) << keep;
    EXPECT_NE(error->find("cut short"), std::string::npos) << *error;
  }
}

#ifdef _WIN32
// The COFF header after "PE\0\0": Machine, NumberOfSections, TimeDateStamp, PointerToSymbolTable,
// NumberOfSymbols, SizeOfOptionalHeader, Characteristics.
uint32_t CoffHeader(const std::vector<char>& b) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[0x3C])) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[0x3D])) << 8;
}
void Put32(std::vector<char>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

TEST(PluginFile, ADllWithATimeStampPasses) {
  std::vector<char> bytes = ReadAll(QVZ_PLUGIN_PATH);
  Put32(bytes, CoffHeader(bytes) + 8, 0x5F5E1000);  // any link time
  EXPECT_EQ(CheckPluginFile(WriteCopy(bytes, "stamped.dll")), std::nullopt);
}

TEST(PluginFile, ASymbolTableBeyondTheFileIsRefused) {
  std::vector<char> bytes = ReadAll(QVZ_PLUGIN_PATH);
  Put32(bytes, CoffHeader(bytes) + 12, static_cast<uint32_t>(bytes.size() + 64));
  Put32(bytes, CoffHeader(bytes) + 16, 1);
  const auto error = CheckPluginFile(WriteCopy(bytes, "symbols.dll"));
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("cut short"), std::string::npos) << *error;
}
#endif

}  // namespace
}  // namespace qvzhost
