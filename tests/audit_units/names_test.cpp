// Names compared as Xojo compares them: A-Z and a-z are two cases of one letter, every other byte
// is itself, at any place in a name (eight bytes are compared at a time, the rest one by one).
#include "host/audit/names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/ascii.h"
#include "host/audit/names_in_scope.h"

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

// The hash read plainly: eight bytes a step, the last few copied into a zeroed word. The quick
// reading of the last few bytes (fixed loads) gives the same value for every length and byte.
TEST(NoCaseHash, SameAsAPlainReadingOfEveryLength) {
  const auto plain = [](std::string_view s) {
    const auto mix = [](uint64_t h, uint64_t w) {
      h = (h ^ w) * 0xff51afd7ed558ccdull;
      return h ^ (h >> 32);
    };
    uint64_t h = 0x9e3779b97f4a7c15ull ^ s.size();
    for (size_t i = 0; i < s.size(); i += 8) {
      uint64_t w = 0;
      for (size_t k = 0; k < 8 && i + k < s.size(); ++k) w |= uint64_t{static_cast<unsigned char>(s[i + k])} << (8 * k);
      h = mix(h, w | 0x2020202020202020ull);
    }
    return static_cast<size_t>(h);
  };
  const qvzhost::audit::NoCaseHash hash;
  std::mt19937 random(23);
  for (size_t length = 0; length <= 40; ++length) {
    for (int round = 0; round < 200; ++round) {
      std::string buffer(length + 16, '\0');
      for (char& c : buffer) c = static_cast<char>(random() & 0xff);
      const std::string_view name(buffer.data() + 8, length);
      ASSERT_EQ(hash(name), plain(name)) << "length " << length << ", round " << round;
    }
  }
}

// A name's filter passes every name added, in either case (or each letter's case changed apart), by
// the whole name and by its last two bytes, and turns down most others; so does the filter of first
// two bytes.
TEST(NameFilter, PassesEveryNameAdded) {
  std::mt19937 random(5);
  const std::string bytes = "abcxyzABCXYZ_09\xC3\xA9";
  const auto name = [&] {
    std::string n;
    const size_t length = 1 + random() % 6;
    for (size_t k = 0; k < length; ++k) n += bytes[random() % bytes.size()];
    return n;
  };
  const auto ends = [](std::string_view n) {
    return std::pair<char, char>{n.size() > 1 ? n[n.size() - 2] : '\0', n.back()};
  };
  for (int round = 0; round < 200; ++round) {
    qvzhost::audit::NameFilter filter;
    qvzhost::audit::StartFilter starts;
    std::vector<std::string> added;
    for (int k = 0; k < 8; ++k) {
      filter.Add(added.emplace_back(name()));
      starts.Add(added.back());
    }
    const auto flip = [](char c) {
      return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : (c >= 'A' && c <= 'Z' ? c + 32 : c));
    };
    for (const std::string& n : added) {
      std::string other = n, mixed = n;
      for (char& c : other) c = flip(c);
      for (char& c : mixed)
        if (random() % 2 == 0) c = flip(c);
      for (const std::string& form : {n, other, mixed}) {
        EXPECT_TRUE(filter.MayHave(form)) << form;
        const auto [prev, last] = ends(form);
        EXPECT_TRUE(filter.MayEnd(prev, last)) << form;
        EXPECT_TRUE(starts.MayStart(form[0], form.size() > 1 ? form[1] : '\0')) << form;
      }
    }
  }
  qvzhost::audit::NameFilter filter;
  for (const char* n : {"Me", "Self", "Super", "NSURLRequestQVZ", "request"}) filter.Add(n);
  int passed = 0;
  for (const char* n : {"values", "name", "total", "count", "i", "x1", "Str", "LastIndex"}) {
    const auto [prev, last] = ends(n);
    passed += filter.MayEnd(prev, last) ? 1 : 0;
  }
  EXPECT_LE(passed, 2);
  qvzhost::audit::StartFilter starts;
  for (const char* n : {"NSURLRequestQVZ", "NSURLConnectionQVZ", "MyRequest", "Q"}) starts.Add(n);
  int started = 0;
  for (const char* n : {"Integer", "String", "nothing", "Boolean", "Dictionary", "q1", "ns", "my"})
    started += starts.MayStart(n[0], n[1]) ? 1 : 0;
  EXPECT_EQ(started, 2);  // "ns" and "my"
  EXPECT_TRUE(starts.MayStart('q', '\0'));
  EXPECT_FALSE(starts.MayStart('q', '1'));
}

// A block's locals, set and looked up in any case, as a table of names would hold them: with few
// of them and with more than the list keeps, cleared between blocks.
TEST(LocalNames, AsATableOfNames) {
  using qvzhost::ClassInfo;
  const std::string text = "req Req REQ r R x X y conn Conn c1 c2 c3 c4 c5 c6 c7 c8 c9 me";
  std::vector<std::string_view> names;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find(' ', at), text.size());
    names.push_back(std::string_view(text).substr(at, end - at));
    at = end + 1;
  }
  const ClassInfo classes[3];
  std::mt19937 random(9);
  qvzhost::audit::LocalNames locals;
  qvzhost::audit::NameMap<const ClassInfo*> table;
  for (int round = 0; round < 20000; ++round) {
    if (random() % 40 == 0) {
      locals.Clear();
      table.clear();
    }
    const std::string_view name = names[random() % names.size()];
    if (random() % 2 == 0) {
      const ClassInfo* cls = &classes[random() % 3];
      locals.Set(name, cls);
      table[std::string(name)] = cls;
    }
    ASSERT_EQ(locals.Get(name), qvzhost::audit::Lookup(table, name)) << name << " in round " << round;
    const std::string_view other = names[random() % names.size()];
    ASSERT_EQ(locals.Get(other), qvzhost::audit::Lookup(table, other)) << other << " in round " << round;
  }
}

// KnownHead answers as asked afresh, over random sequences of the names of the item, of blocks and
// of their locals, the same name asked again and again among them.
TEST(NamesInScope, KnownHeadAsAskedAfresh) {
  using qvzhost::ClassInfo;
  ClassInfo request, connection;
  request.name = "NSURLRequestQVZ";
  connection.name = "NSURLConnectionQVZ";
  const qvzhost::audit::ProjectTables tables = qvzhost::audit::BuildTables({&request, &connection}, {});
  // Names of the same length that are known apart ("req", "abc", "cab"; "conn", "cone").
  const std::vector<std::string> pool = {"NSURLRequestQVZ",
                                         "nsurlrequestqvz",
                                         "req",
                                         "Req",
                                         "abc",
                                         "cab",
                                         "x",
                                         "X",
                                         "conn",
                                         "cone",
                                         "Me",
                                         "me",
                                         "Self",
                                         "q1",
                                         "Q1"};
  const auto known = [](const std::vector<std::string>& names, std::string_view name) {
    for (const std::string& n : names)
      if (qvzhost::EqualsNoCase(n, name)) return true;
    return false;
  };
  std::mt19937 random(13);
  for (int run = 0; run < 50; ++run) {
    qvzhost::audit::NamesInScope names(tables);
    std::vector<std::string> item, locals;
    names.StartBlock(nullptr, nullptr);
    for (int step = 0; step < 400; ++step) {
      const std::string& name = pool[random() % pool.size()];
      switch (random() % 8) {
        case 0:
          names.AddItemName(name, &request);
          item.push_back(name);
          break;
        case 1:
          names.StartBlock(nullptr, nullptr);
          locals.clear();
          break;
        case 2:
          names.AddLocal(name, &connection);
          locals.push_back(name);
          break;
        default:
          break;
      }
      // The name just added (or asked), then another.
      for (const std::string& asked : {name, pool[random() % pool.size()]}) {
        const bool expected =
            tables.IsHead(asked) || known({"Me", "Self", "Super"}, asked) || known(item, asked) || known(locals, asked);
        ASSERT_EQ(names.KnownHead(asked), expected) << asked << " at step " << step;
      }
    }
  }
}

}  // namespace
