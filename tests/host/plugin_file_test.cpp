// The built plugin passes the check on the file as loaders see it, whatever its header fields
// that say nothing of its extent hold; a copy cut short anywhere is refused.
#include "host/plugin_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace qvzhost {
namespace {

namespace fs = std::filesystem;

std::vector<char> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// Each test writes its copies in a folder of its own, made afresh and removed after it.
class PluginFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    for (int tries = 0; tries < 100 && work_.empty(); ++tries) {
      const fs::path dir = fs::temp_directory_path() / ("qvz-plugin-file-" + std::to_string(random()));
      std::error_code error;
      if (fs::create_directory(dir, error)) work_ = dir;
    }
    ASSERT_FALSE(work_.empty()) << "no folder of its own in " << fs::temp_directory_path();
  }
  void TearDown() override {
    std::error_code ignored;
    if (!work_.empty()) fs::remove_all(work_, ignored);
  }

  std::string WriteCopy(const std::vector<char>& bytes, const std::string& name) const {
    const std::string path = (work_ / name).string();
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

 private:
  fs::path work_;
};

TEST_F(PluginFile, TheBuiltPluginPasses) { EXPECT_EQ(CheckPluginFile(QVZ_PLUGIN_PATH), std::nullopt); }

TEST_F(PluginFile, ACopyCutShortIsRefused) {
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

TEST_F(PluginFile, ADllWithATimeStampPasses) {
  std::vector<char> bytes = ReadAll(QVZ_PLUGIN_PATH);
  Put32(bytes, CoffHeader(bytes) + 8, 0x5F5E1000);  // any link time
  EXPECT_EQ(CheckPluginFile(WriteCopy(bytes, "stamped.dll")), std::nullopt);
}

TEST_F(PluginFile, ASymbolTableBeyondTheFileIsRefused) {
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
