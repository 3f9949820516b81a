/*
 * Makes the pieces of text that reports are put together from: state names, a use's message, the
 * excerpt of its source line, and strings escaped for display, for workflow commands or for URIs.
 * Most functions append to a string the caller owns. ExcerptOf keeps its place within a long line
 * in a LineLength that the caller hands from one use to the next, and Buffered gathers finished
 * text and passes it to the stream in large writes.
 */
#include "host/audit/report_shared.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>

#include "host/audit/report_keys.h"
#include "host/audit/xojo_source.h"

namespace qvzhost::audit {

const char* CompiledName(Compiled c) {
  switch (c) {
    case Compiled::Yes:
      return "yes";
    case Compiled::Guarded:
      return keys::kGuarded;
    case Compiled::Undecided:
      return "undecided";
  }
  return "yes";
}

const char* TriName(Tri t) {
  switch (t) {
    case Tri::True:
      return "yes";
    case Tri::False:
      return "no";
    case Tri::Unknown:
      return "undecided";
  }
  return "undecided";
}

const char* BaselineName(Use::Baseline b) { return b == Use::Baseline::Unchanged ? "unchanged" : "new"; }

const char* LeftOutName(Use::LeftOut l) { return l == Use::LeftOut::Ignored ? "ignored" : "below-min-level"; }

namespace {

std::string Conditions(const Use& u) {
  std::string s;
  for (size_t i = 0; i < u.undecided.size(); ++i) {
    const bool flags = u.undecided[i].rfind("CompatibilityFlags", 0) == 0;  // a member's or item's own condition
    // Two conditions come out as "#If DebugBuild, #If Beta"; one that starts with
    // CompatibilityFlags stands without the "#If ".
    s += (i ? ", " : "") + std::string(flags ? "" : "#If ") + u.undecided[i];
  }
  return s;
}

bool Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The byte where character `k` of `s` starts, or the size of `s`.
size_t ByteOfCharacter(std::string_view s, size_t k) {
  // Counts the bytes that start a character and skips the rest. In "aéb", four bytes long,
  // character 2 starts at byte 3.
  size_t i = 0;
  for (size_t c = 0; i < s.size(); ++i) {
    if (Continuation(s[i])) continue;
    if (c++ == k) return i;
  }
  return s.size();
}

// RFC 3986 allows these in a path segment as they are ("!$&'()*+,;="); ":" stays escaped, as a
// relative reference's first segment cannot hold it.
bool IsSubDelimiter(unsigned char c) {
  return c == '!' || c == '$' || c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '+' || c == ',' ||
         c == ';' || c == '=';
}

}  // namespace

void AppendMessage(std::string& m, const Use& u) {
  m.append(u.subject).append(": ").append(u.finding.View());
  // With target A ruled out and B open, the ending reads "(not compiled on A; on B, if compiled:
  // the audit cannot decide #If C)". A guarded use gets neither this ending nor the next.
  if (u.compiled == Compiled::Undecided) {
    const std::string_view no = TargetNames(u.targets, Tri::False);
    m.append(" (");
    if (!no.empty())
      m.append("not compiled on ").append(no).append("; on ").append(TargetNames(u.targets, Tri::Unknown)).append(", ");
    m.append("if compiled: the audit cannot decide ").append(Conditions(u)) += ')';
  }
  if (u.compiled == Compiled::Yes && !u.targets.All(Tri::True)) {
    m.append(" (compiled on ").append(u.platforms);
    const std::string_view no = TargetNames(u.targets, Tri::False), unknown = TargetNames(u.targets, Tri::Unknown);
    // No open target means the rest are all ruled out, so "only" is exact; otherwise the ruled out
    // and the open ones are named apart.
    if (unknown.empty()) {
      m.append(" only)");
    } else {
      if (!no.empty()) m.append("; not on ").append(no);
      m.append("; on ").append(unknown).append(" the audit cannot decide ").append(Conditions(u)) += ')';
    }
  }
}

std::string Message(const Use& u) {
  std::string m;
  AppendMessage(m, u);
  return m;
}

Excerpt ExcerptOf(const Use& u, LineLength& last) {
  const std::string_view line = u.item->Line(u.line);
  const size_t a = FirstNonBlank(line);
  if (a == std::string_view::npos) return {};
  const std::string_view t = line.substr(a, LastNonBlank(line) - a + 1);
  const uint32_t lead = Utf8Characters(line.substr(0, a));
  Excerpt e;
  // Text has no more characters than bytes, so one this short needs no cut and leaves `last`
  // alone. A longer one is counted once and known again by address and size, so its text must stay
  // in place between calls that share `last`.
  if (t.size() <= kExcerptCharacters) {
    e.characters = Utf8Characters(t);
  } else {
    if (last.data != t.data() || last.size != t.size()) last = {t.data(), t.size(), Utf8Characters(t), 0, 0};
    e.characters = last.characters;
  }
  e.text = t;
  e.startColumn = lead + 1;
  e.endColumn = lead + 1 + e.characters;
  if (e.characters <= kExcerptCharacters) return e;
  // A quarter of the excerpt before the use, the rest from it on.
  const size_t use = u.column > lead + 1 ? u.column - lead - 1 : 0;
  size_t first = use > kExcerptCharacters / 4 ? use - kExcerptCharacters / 4 : 0;
  first = std::min<size_t>(first, e.characters - kExcerptCharacters);
  // The uses of a line come in column order: the start is found from the last one's on.
  if (first < last.character) last.character = last.byte = 0;
  const size_t from = last.byte + ByteOfCharacter(t.substr(last.byte), first - last.character);
  // `character` and `byte` name the same spot and must change together, or the next search starts
  // from a wrong offset.
  last.character = first;
  last.byte = from;
  const size_t to = from + ByteOfCharacter(t.substr(from), kExcerptCharacters);
  e.text = t.substr(from, to - from);
  e.startColumn = lead + 1 + static_cast<uint32_t>(first);
  e.endColumn = e.startColumn + static_cast<uint32_t>(kExcerptCharacters);
  e.cut = true;
  return e;
}

// Appends `s` with control characters, malformed bytes and the Unicode controls that reorder text
// written as visible escapes, so that a source line cannot change how the output around it is
// displayed. Plain runs are copied whole.
void AppendShown(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto escaped = [&](const char* prefix, unsigned v, int digits) {
    out += prefix;
    for (int d = digits - 1; d >= 0; --d) out += kHex[(v >> (4 * d)) & 15];
  };
  for (size_t i = 0; i < s.size();) {
    size_t plain = i;  // printable ASCII and tabs, most of any line: appended at once
    // Eight bytes a step while none is below 0x20, 0x7F or above (a tab goes on byte by byte): a
    // byte below 0x20 or from 0xA0 sets its top bit in w - 0x20.., one from 0x7F to 0x9F in w + 0x01..
    const auto plainWord = [&](size_t at) {
      uint64_t w;
      std::memcpy(&w, s.data() + at, 8);
      // A borrow or carry can start only at a byte that fails the test itself, so it cannot let a
      // bad word through. memcpy allows the read at any alignment.
      return (((w - 0x2020202020202020ull) | (w + 0x0101010101010101ull)) & 0x8080808080808080ull) == 0;
    };
    while (plain + 8 <= s.size() && plainWord(plain)) plain += 8;
    // Fewer than eight left: the last eight bytes, these among them, at once.
    if (plain + 8 > s.size() && plain < s.size() && s.size() >= 8 && plainWord(s.size() - 8)) plain = s.size();
    while (plain < s.size() && ((s[plain] >= 0x20 && s[plain] < 0x7F) || s[plain] == '\t')) ++plain;
    if (plain > i) {
      out.append(s.data() + i, plain - i);
      i = plain;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if ((c < 0x20 && c != '\t') || c == 0x7F)
        escaped("\\x", c, 2);
      else
        out += static_cast<char>(c);
      ++i;
      continue;
    }
    const size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    bool valid = n > 1 && c < 0xF5 && i + n <= s.size();
    unsigned cp = n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (size_t k = 1; valid && k < n; ++k) {
      valid = Continuation(s[i + k]);
      cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    if (!valid) {
      // Only this byte is consumed: the one after it may start a good character.
      escaped("\\x", c, 2);
      ++i;
      continue;
    }
    if ((cp >= 0x80 && cp <= 0x9F) || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069))
      escaped("\\u", cp, 4);
    else
      out.append(s.substr(i, n));
    i += n;
  }
}

void AppendWorkflowText(std::string& out, std::string_view s, bool property) {
  std::string shown;
  // Line breaks are kept out of AppendShown, which would turn them into \x0D and \x0A, so that the
  // loop below can encode them. `i` passes the size after the last piece, which ends the loop for
  // an empty string too.
  for (size_t i = 0; i <= s.size();) {
    const size_t end = std::min(s.find_first_of("\r\n", i), s.size());
    AppendShown(shown, s.substr(i, end - i));
    if (end < s.size()) shown += s[end];
    i = end + 1;
  }
  // One pass over the characters, so the '%' of an escape just written is not escaped again. As a
  // property, "a:b, 5%" becomes "a%3Ab%2C 5%25"; otherwise ':' and ',' stay.
  for (char c : shown) {
    if (c == '%')
      out += "%25";
    else if (c == '\r')
      out += "%0D";
    else if (c == '\n')
      out += "%0A";
    else if (property && c == ':')
      out += "%3A";
    else if (property && c == ',')
      out += "%2C";
    else
      out += c;
  }
}

void AppendLevel(std::string& out, Severity level, bool colour) {
  if (!colour) {
    out += std::string_view(LevelName(level));  // its length known where it is made
    return;
  }
  // Bold red, yellow or cyan; the reset after the name keeps the colour from running on.
  out += level == Severity::Error ? "\x1B[1;31m" : level == Severity::Warning ? "\x1B[1;33m" : "\x1B[1;36m";
  out.append(LevelName(level)).append("\x1B[0m");
}

std::string FileName(const std::string& path) {
  // Either separator counts, whatever the platform; a path that ends in one gives an empty name.
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string UriPath(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Works on bytes, so "é" in UTF-8 becomes %C3%A9. '/' stays, as it separates the segments.
  for (unsigned char c : path) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
        c == '_' || c == '.' || c == '~' || IsSubDelimiter(c) || c == '@') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string ItemLabel(const ProjectItem& item) {
  return (item.fromRoot.empty() ? item.relative : item.fromRoot) + " (" + item.kind + " " + item.name + ")";
}

Buffered::Buffered(std::ostream& out) : out_(out) { text_.reserve(kChunk + 4096); }

// Flushes only at positions listed in `part.ends`, which must ascend for the binary search. Were
// kChunk 100 with 70 bytes held and ends at 20, 50 and 90, the room of 30 would pick 50: 120 bytes
// go out, and the rest of the part waits in the buffer.
void Buffered::Append(const ReportPart& part) {
  size_t from = 0;
  auto end = part.ends.begin();
  for (;;) {
    const size_t room = text_.size() < kChunk ? kChunk - text_.size() : 0;
    end = std::lower_bound(end, part.ends.end(), from + room);
    if (end == part.ends.end()) break;
    text_.append(part.text, from, *end - from);
    Flush();
    from = *end++;
  }
  text_.append(part.text, from);
}

void Buffered::Flush() {
  out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
  text_.clear();
}

}  // namespace qvzhost::audit
