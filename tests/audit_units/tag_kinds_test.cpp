// A tag's kind is found by its name in any letter case, as a walk over the table in its order
// finds it, and no other name finds one: names one letter away from a kind, and names of a kind's
// length, first and last letter.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "host/audit/tag_stack.h"

namespace qvzhost::audit {
namespace {

const TagKind* Walked(std::string_view name) {
  for (const TagKind& k : kTagKinds)
    if (EqualsNoCase(name, k.name)) return &k;
  return nullptr;
}

TEST(TagKinds, FoundAsAWalkOverTheTableFindsThem) {
  std::vector<std::string> names;
  for (const TagKind& k : kTagKinds) {
    const std::string n(k.name);
    std::string lower = n, upper = n;
    for (char& c : lower) c = AsciiLower(c);
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    names.insert(names.end(), {n, lower, upper, n.substr(1), n.substr(0, n.size() - 1), n + "s", "x" + n});
    for (size_t i = 0; i < n.size(); ++i) {
      std::string other = n;
      other[i] = other[i] == 'q' ? 'z' : 'q';  // same length, and first and last letter but at the ends
      names.push_back(other);
    }
  }
  std::mt19937 random(20270103);
  const std::string letters = "aeiouCDEFGLMNPSTVWchnrstw_0";
  for (int k = 0; k < 20000; ++k) {
    std::string n(1 + random() % 24, ' ');
    for (char& c : n) c = letters[random() % letters.size()];
    names.push_back(n);
  }
  names.push_back("");
  for (const std::string& n : names) EXPECT_EQ(KindOf(n), Walked(n)) << n;
  for (const TagKind& k : kTagKinds) EXPECT_EQ(KindOf(k.name), &k) << k.name;
}

}  // namespace
}  // namespace qvzhost::audit
