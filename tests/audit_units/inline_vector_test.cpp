// The vector of a block's statements and states, with its first elements in place: every mix of
// appends, copies, moves and clears holds what a std::vector given the same steps holds.
#include "host/audit/inline_vector.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

namespace qvzhost::audit {
namespace {

template <typename V>
std::vector<int> Elements(const V& v) {
  std::vector<int> out;
  for (int x : v) out.push_back(x);
  if (!v.empty()) {
    EXPECT_EQ(v.back(), out.back());
  }
  EXPECT_EQ(v.size(), out.size());
  return out;
}

TEST(InlineVector, AsAStdVector) {
  std::mt19937 random(20270103);
  for (int round = 0; round < 2000; ++round) {
    InlineVector<int, 3> a, b;
    std::vector<int> ra, rb;
    for (int step = 0; step < 40; ++step) {
      switch (random() % 9) {
        case 0:
        case 1:
        case 2:
        case 3: {
          const int x = static_cast<int>(random());
          a.push_back(x);
          ra.push_back(x);
          break;
        }
        case 4:
          b = a;  // copied from place or heap, into place or heap
          rb = ra;
          break;
        case 5:
          b = std::move(a);
          rb = std::move(ra);
          ra.clear();
          EXPECT_TRUE(a.empty());
          a.push_back(7);  // usable after the move
          ra.push_back(7);
          break;
        case 6: {
          InlineVector<int, 3> c(b);
          InlineVector<int, 3> d(std::move(c));
          a = d;
          ra = rb;
          break;
        }
        case 7:
          a.clear();
          ra.clear();
          break;
        case 8: {
          const InlineVector<int, 3>& self = a;
          a = self;  // to itself
          b.reserve(static_cast<size_t>(random() % 10));
          break;
        }
      }
      ASSERT_EQ(Elements(a), ra);
      ASSERT_EQ(Elements(b), rb);
    }
  }
}

}  // namespace
}  // namespace qvzhost::audit
