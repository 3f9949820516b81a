// Names compared as Xojo compares them: A-Z and a-z are two cases of one letter, every other byte
// is itself, at any place in a name (eight bytes are compared at a time, the rest one by one).
#include "host/audit/names.h"

#include <gtest/gtest.h>

#include <string>

#include "host/ascii.h"

namespace {

bool SameLetter(unsigned char c, unsigned char d) {
  const auto lower = [](unsigned char x) { return x >= 'A' && x <= 'Z' ? x + 32 : x; };
  return lower(c) == lower(d);
}

TEST(EqualsNoCase, EveryPairOfBytesAtEveryPlace) {
  // Lengths 1 to 19: a name shorter than a step, within the first steps and in the rest after them.
  for (size_t length = 1; length < 20; ++length) {
    for (size_t at = 0; at < length; ++at) {
      std::string a(length, 'q'), b(length, 'Q');
      for (int c = 0; c < 256; ++c) {
        for (int d = 0; d < 256; ++d) {
          a[at] = static_cast<char>(c);
          b[at] = static_cast<char>(d);
          ASSERT_EQ(qvzhost::EqualsNoCase(a, b), SameLetter(c, d))
              << "length " << length << ", byte " << at << ": " << c << " and " << d;
        }
      }
    }
  }
}

TEST(EqualsNoCase, LengthsDiffer) {
  EXPECT_FALSE(qvzhost::EqualsNoCase("NSURLRequestQVZ", "NSURLRequestQVZ2"));
  EXPECT_FALSE(qvzhost::EqualsNoCase("", "a"));
  EXPECT_TRUE(qvzhost::EqualsNoCase("", ""));
  EXPECT_TRUE(qvzhost::EqualsNoCase("nsurlrequestqvz", "NSURLRequestQVZ"));
}

TEST(NoCaseHash, BothCasesOfANameHashAlike) {
  const qvzhost::audit::NoCaseHash hash;
  for (const char* name : {"a", "Me", "NSURLCacheQVZ", "sharedURLCache", "NSMutableURLRequestQVZ.setURL"}) {
    std::string upper = name, lower = name;
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    EXPECT_EQ(hash(upper), hash(lower)) << name;
  }
}

}  // namespace
