// SHA-256 (FIPS 180-4) of some bytes, as lower-case hex: what sha256sum prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qvzhost {

class Sha256 {
 public:
  Sha256();
  void Add(std::string_view bytes);
  std::string Hex();  // ends the digest

 private:
  void Block(const unsigned char* p);
  uint32_t h_[8];
  unsigned char buffer_[64];
  size_t used_ = 0;
  uint64_t bytes_ = 0;
};

}  // namespace qvzhost
