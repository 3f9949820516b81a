// The bulk searches of a body, sixteen bytes at a time, find what a plain byte-by-byte reading of
// the rule finds: "As" or "New" before a type for every range of random lines, and whether a place
// lies in a string or a comment for every place of random lines.
#include "host/audit/use_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "host/ascii.h"
#include "host/audit/names.h"
#include "host/audit/statement_shapes.h"
#include "host/audit/xojo_source.h"

namespace qvzhost::audit {
namespace {

bool IsType(std::string_view name) { return EqualsNoCase(name, "Req") || EqualsNoCase(name, "Q"); }

// From `fewest` to `most` words drawn at random, one after another.
std::string Words(std::mt19937& random, const std::vector<std::string>& words, int fewest, int most) {
  std::string text;
  const int count = fewest + static_cast<int>(random() % static_cast<unsigned>(most - fewest + 1));
  for (int k = 0; k < count; ++k) text += words[random() % words.size()];
  return text;
}

// Byte by byte: at k (the range's start, or after a byte that is no part of a name), "as" or "new"
// in any case and a blank, blanks, "new" and a blank after "as" perhaps, blanks, then a type's name
// that ends before `end`. Where blanks may stand, so may "_" ending a line (after it blanks and a
// comment) and the blanks of the next line.
size_t Plain(std::string_view t, size_t from, size_t end) {
  const auto lower = [&](size_t i) { return static_cast<char>(t[i] | 0x20); };
  const auto blank = [&](size_t i) { return i < end && (t[i] == ' ' || t[i] == '\t'); };
  const auto lineEnd = [&](size_t i) { return i < end && (t[i] == '\n' || t[i] == '\r'); };
  const auto blanks = [&](size_t i) {
    for (;;) {
      while (blank(i)) ++i;
      if (i >= end || t[i] != '_' || (i + 1 < end && InXojoName(static_cast<unsigned char>(t[i + 1])))) return i;
      size_t e = i + 1;
      while (blank(e)) ++e;
      if (e < end && (t[e] == '\'' || t.substr(e, 2) == "//"))
        while (e < end && !lineEnd(e)) ++e;
      if (!lineEnd(e)) return i;
      i = e + (t.substr(e, 2) == "\r\n" && e + 1 < end ? 2 : 1);
    }
  };
  for (size_t k = from; k + 3 < end; ++k) {
    if (k > from && InXojoName(static_cast<unsigned char>(t[k - 1]))) continue;
    size_t after = 0;
    if (lower(k) == 'a' && lower(k + 1) == 's' && blank(k + 2)) after = k + 3;
    if (lower(k) == 'n' && lower(k + 1) == 'e' && lower(k + 2) == 'w' && blank(k + 3)) after = k + 4;
    if (after == 0) continue;
    after = blanks(after);
    if (after + 3 < end && lower(after) == 'n' && lower(after + 1) == 'e' && lower(after + 2) == 'w' &&
        blank(after + 3))
      after += 4;
    after = blanks(after);
    size_t last = after;
    while (last < end && InXojoName(static_cast<unsigned char>(t[last]))) ++last;
    if (last > after && IsType(t.substr(after, last - after))) return k;
  }
  return std::string_view::npos;
}

TEST(FindAsOrNewBeforeType, AsAPlainReading) {
  const std::vector<std::string> words = {"As", "as", "AS", "New", "new", "Req", "req", "Q", "q", "Qx", "Integer",
                                          "Case", "names", "x", " ", "  ", "\t", "(", ")", ",", "=", ".", "\n",
                                          "\xC3\xA9", "1", "_", " _", "\r\n", "\r", "'", "//", "_x", "ne",
                                          // the shapes a use takes, whole, for many rounds to meet them
                                          " As ", "New ", "As New ", " As _\n", "As _ ' Req\r\n", " New _ // x\n  "};
  std::mt19937 random(7);
  for (int round = 0; round < 40000; ++round) {
    const std::string text = Words(random, words, 1, 60);
    const size_t from = random() % (text.size() + 1), end = from + random() % (text.size() - from + 1);
    const size_t got = FindAsOrNewBeforeType(
        text, from, end,
        [](char a, char b) { return (a | 0x20) == 'r' ? (b | 0x20) == 'e' : (a | 0x20) == 'q' && b == '\0'; }, IsType);
    ASSERT_EQ(got, Plain(text, from, end)) << testing::PrintToString(text) << " from " << from << " to " << end;
  }
}

// The "." search turns a name down by its last two bytes as the whole name would be: the same
// places, with the names' filter and without, for every range of random lines.
TEST(FindDotAfterName, TheEndFilterChangesNothing) {
  const std::vector<std::string> words = {"a", "ab", "Me", "me", "req",      "Req",    "x", "_",
                                          "1", ".",  " ",  "\n", "\xC3\xA9", "values", "(", "\""};
  const std::vector<std::string> heads = {"Me", "req", "x",
                                          "\xC3\xA9"
                                          "a"};
  NameFilter filter;
  for (const std::string& h : heads) filter.Add(h);
  const auto known = [&](std::string_view name) {
    for (const std::string& h : heads)
      if (EqualsNoCase(name, h)) return true;
    return false;
  };
  std::mt19937 random(3);
  for (int round = 0; round < 40000; ++round) {
    const std::string text = Words(random, words, 1, 40);
    const size_t from = random() % (text.size() + 1), end = from + random() % (text.size() - from + 1);
    const size_t plain = FindDotAfterName(text, from, end, known);
    const size_t filtered =
        FindDotAfterName(text, from, end, known, [&](char prev, char last) { return filter.MayEnd(prev, last); });
    ASSERT_EQ(filtered, plain) << testing::PrintToString(text) << " from " << from << " to " << end;
  }
}

// The line read byte by byte up to `at`: whether it lies in a string (and where that ends) or in a
// comment.
size_t PlainPastQuoted(std::string_view line, size_t at) {
  bool quoted = false;
  for (size_t k = 0; k < at; ++k) {
    if (line[k] == '"')
      quoted = !quoted;
    else if (!quoted && (line[k] == '\'' || line.substr(k, 2) == "//"))
      return line.size();
  }
  if (!quoted) return std::string_view::npos;
  const size_t close = line.find('"', at);
  return close == std::string_view::npos ? line.size() : close + 1;
}

// Sixteen bytes at a time, for lines shorter and longer than a step and every place in them.
TEST(PastQuoted, AsAPlainReading) {
  const std::vector<std::string> words = {"\"", "\"\"", "'", "/", "//", "x", "a.b", " ", "Rem", "As Req", "\xC3\xA9"};
  std::mt19937 random(11);
  for (int round = 0; round < 20000; ++round) {
    const std::string line = Words(random, words, 0, 39);
    // The line is viewed inside a longer text, as an item's lines are.
    const std::string text = line + "\n" + line;
    const std::string_view view(text.data(), line.size());
    for (size_t at = 0; at <= line.size(); ++at)
      ASSERT_EQ(PastQuoted(view, at), PlainPastQuoted(line, at)) << testing::PrintToString(line) << " at " << at;
  }
}

// Byte by byte: each "." from `from` to `end` after a name (back to `from` at most) that `known`
// accepts, whose line, read from its start, has it in code.
template <typename Known>
size_t PlainDot(std::string_view t, size_t from, size_t end, const Known& known) {
  const auto name = [&](size_t i) { return InXojoName(static_cast<unsigned char>(t[i])); };
  for (size_t dot = from; dot < end; ++dot) {
    if (t[dot] != '.') continue;
    size_t head = dot;
    while (head > from && name(head - 1)) --head;
    if (head == dot || !known(t.substr(head, dot - head))) continue;
    size_t line = dot, lineEnd = dot;
    while (line > 0 && t[line - 1] != '\n' && t[line - 1] != '\r') --line;
    while (lineEnd < t.size() && t[lineEnd] != '\n' && t[lineEnd] != '\r') ++lineEnd;
    if (PlainPastQuoted(t.substr(line, lineEnd - line), dot - line) == std::string_view::npos) return dot;
  }
  return std::string_view::npos;
}

// The "." search finds what the plain reading finds, from a line start or from past a string (as a
// body's walk searches), over lines shorter and longer than a step of the backwards search.
TEST(FindDotAfterName, AsAPlainReading) {
  const std::vector<std::string> words = {
      "a",       "Me", "req", "Req", "x",   ".", " ",   "\n",  "\r\n",   "\r",
      "\"",      "'",  "//",  "/",   "Rem", "_", "x.y", "Me.", "\t\t  ", "aaaaaaaaaaaaaaaaaaaa",
      "\xC3\xA9"};
  // Names longer than a step of sixteen bytes, too.
  const auto known = [](std::string_view name) {
    return EqualsNoCase(name, "Me") || EqualsNoCase(name, "req") || EqualsNoCase(name, "x") ||
           EqualsNoCase(name, "aaaaaaaaaaaaaaaaaaaareq") ||
           EqualsNoCase(name, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaax") || EqualsNoCase(name, "\xC3\xA9x");
  };
  std::mt19937 random(5);
  for (int round = 0; round < 40000; ++round) {
    const std::string text = Words(random, words, 1, round % 2 == 0 ? 30 : 120);
    // The starts a search is given: line starts, and the places past a string's closing quote.
    std::vector<size_t> starts = {0};
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n' || text[i] == '\r') starts.push_back(i + 1);
    }
    for (size_t s = 0, n = starts.size(); s < n; ++s) {
      size_t lineEnd = starts[s];
      while (lineEnd < text.size() && text[lineEnd] != '\n' && text[lineEnd] != '\r') ++lineEnd;
      const std::string_view line = std::string_view(text).substr(starts[s], lineEnd - starts[s]);
      for (size_t at = 0; at < line.size(); ++at) {
        const size_t past = PlainPastQuoted(line, at);
        if (past != std::string_view::npos && past < line.size() && line[past - 1] == '"')
          starts.push_back(starts[s] + past);  // within a string, which closes
      }
    }
    const size_t from = starts[random() % starts.size()];
    const size_t end = from + random() % (text.size() - from + 1);
    const size_t got = FindDotAfterName(std::string_view(text), from, end, known);
    ASSERT_EQ(got, PlainDot(text, from, end, known))
        << testing::PrintToString(text) << " from " << from << " to " << end;
  }
}

// The parts of a Dim read into room kept from statement to statement are those read into a new
// list: for random statements of names, commas and brackets (nested, unclosed, stray), with the
// list of the statement before still in the room.
TEST(SplitCommas, IntoKeptRoomAsIntoANewList) {
  std::mt19937 random(7);
  const std::vector<std::string> words = {"a", " b", ",", ", ", "(", ")", " As ", "Q", "1", "f(x, y)", "\"s,\""};
  std::vector<std::span<const XojoToken>> kept = {{}, {}, {}};
  std::vector<XojoToken> tokens;
  for (int round = 0; round < 20000; ++round) {
    const std::string line = Words(random, words, 0, 12);
    tokens.clear();
    TokenizeLine(line, 1, tokens);
    const std::span<const XojoToken> t(tokens);
    const size_t from = t.empty() ? 0 : random() % (t.size() + 1);
    const size_t to = from + (t.size() == from ? 0 : random() % (t.size() - from + 1));
    const auto fresh = SplitCommas(t, from, to);
    SplitCommas(t, from, to, kept);
    ASSERT_EQ(kept.size(), fresh.size()) << line;
    for (size_t i = 0; i < fresh.size(); ++i) {
      ASSERT_EQ(kept[i].data(), fresh[i].data()) << line << " part " << i;
      ASSERT_EQ(kept[i].size(), fresh[i].size()) << line << " part " << i;
    }
  }
}

// The start of a name found sixteen bytes a step backwards is where a walk back byte by byte stops:
// for runs of name bytes (letters, digits, "_", UTF-8) of every length up to 70 among any other
// byte, from every place, and no further back than a start that may lie anywhere before it.
TEST(NameStartBack, AsAPlainWalkBack) {
  std::mt19937 random(17);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    while (text.size() < 90) {
      const size_t run = random() % 4 == 0 ? random() % 70 : random() % 12;
      for (size_t k = 0; k < run; ++k) {
        const unsigned r = random() % 5;
        text += r == 0   ? static_cast<char>('0' + random() % 10)
                : r == 1 ? static_cast<char>(0x80 + random() % 128)
                : r == 2 ? '_'
                         : static_cast<char>((random() % 2 == 0 ? 'a' : 'A') + random() % 26);
      }
      text += static_cast<char>(random() % 256);  // any byte: most are no part of a name
    }
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t at = random() % (text.size() + 1);
    const size_t from = random() % 3 == 0 ? 0 : random() % (at + 1);
    size_t plain = at;
    while (plain > from && InXojoName(p[plain - 1])) --plain;
    ASSERT_EQ(NameStartBack(p, from, at), plain) << testing::PrintToString(text) << " from " << from << " at " << at;
  }
}

}  // namespace
}  // namespace qvzhost::audit
