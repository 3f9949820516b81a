/*
 * Matches the uses of an audit against those of an earlier report. SetFingerprints gives each use
 * of an item a text key, the sixteen hex digits of a hash, a colon and a place number.
 * Baseline::Read parses a report, Collect picks the keys out of either of its two layouts, and Of
 * puts them in a set. Apply then looks up each use's key in that set, so SetFingerprints must have
 * run on the uses first.
 */
#include "host/audit/baseline.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <nlohmann/json.hpp>

#include "host/audit/file_text.h"
#include "host/audit/report_keys.h"

namespace qvzhost::audit {

namespace {

// A blank line gives an empty view, returned early since it has no first non-blank to cut from.
std::string_view TrimmedLine(const ItemCode& item, uint32_t line) {
  const std::string_view s = item.Line(line);
  const size_t a = FirstNonBlank(s);
  if (a == std::string_view::npos) return {};
  return s.substr(a, LastNonBlank(s) - a + 1);
}

// FNV-1a, 64 bits: the same on every platform, and short enough to read in a report.
void Mix(uint64_t& h, std::string_view s) {
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  // Without a separator, "ab" then "c" would hash the same as "a" then "bc".
  h ^= 0xFF;  // a separator no UTF-8 text holds
  h *= 0x100000001b3ULL;
}

// The sixteen hex digits of `h` at `out`.
void Hex(uint64_t h, char* out) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Fills from the last digit back, so leading zeros are kept and the width stays sixteen. No
  // terminator is written.
  for (int i = 15; i >= 0; --i, h >>= 4) out[i] = kHex[h & 15];
}

void Collect(const nlohmann::json& doc, std::vector<std::string>& out, bool& report) {
  const auto take = [&](const nlohmann::json& fp) {
    if (fp.is_string()) out.push_back(fp.get<std::string>());
  };
  if (doc.contains(keys::kItems) && doc[keys::kItems].is_array()) {  // the JSON report
    // Set by the array alone, so a report with no uses in it is still a baseline, against which
    // every reported use is New.
    report = true;
    for (const auto& item : doc[keys::kItems]) {
      if (!item.is_object() || !item.contains(keys::kUses) || !item[keys::kUses].is_array()) continue;
      for (const auto& u : item[keys::kUses]) {
        if (!u.is_object() || !u.contains(keys::kFingerprint)) continue;
        // The same uses that Apply passes over. Were they kept, a use that later lost its guard
        // would count as Unchanged.
        if (u.value(keys::kCompiled, "") == keys::kGuarded || u.value(keys::kAccepted, false)) continue;
        take(u[keys::kFingerprint]);
      }
    }
  }
  if (doc.contains(keys::kRuns) && doc[keys::kRuns].is_array()) {  // SARIF
    report = true;
    for (const auto& run : doc[keys::kRuns]) {
      if (!run.is_object() || !run.contains(keys::kResults) || !run[keys::kResults].is_array()) continue;
      for (const auto& r : run[keys::kResults]) {
        if (!r.is_object() || r.contains(keys::kSuppressions)) continue;
        if (!r.contains(keys::kPartialFingerprints) || !r[keys::kPartialFingerprints].is_object()) continue;
        const auto& fps = r[keys::kPartialFingerprints];
        if (fps.contains(keys::kUseFingerprint)) take(fps[keys::kUseFingerprint]);
      }
    }
  }
}

}  // namespace

// The uses must come in line order, as the places are counted in the order met: two uses of one
// rule on equal lines get HASH:1 and HASH:2.
void SetFingerprints(const ItemCode& item, std::vector<Use>& uses) {
  std::map<uint64_t, uint32_t> seen;
  // The hashes of the line being read, by rule: a long line with many uses is hashed once a rule.
  uint32_t line = 0;
  std::vector<std::pair<RuleId, uint64_t>> ofLine;
  uint64_t ofItem = 0xcbf29ce484222325ULL;  // the hash of the item's part, the same for all its uses
  Mix(ofItem, item.item->named);
  for (Use& u : uses) {
    if (u.line != line) {
      line = u.line;
      ofLine.clear();
    }
    const auto known = std::find_if(ofLine.begin(), ofLine.end(), [&](const auto& e) { return e.first == u.rule; });
    uint64_t h = ofItem;
    if (known != ofLine.end()) {
      h = known->second;
    } else {
      Mix(h, RuleOf(u.rule).id);
      Mix(h, TrimmedLine(item, u.line));
      ofLine.emplace_back(u.rule, h);
    }
    const uint32_t place = ++seen[h];
    // HASH:PLACE, put together before the one string is made.
    char text[16 + 1 + 10];
    Hex(h, text);
    text[16] = ':';
    // Cannot run out of room: a uint32_t has at most ten digits.
    const auto digits = std::to_chars(text + 17, text + sizeof text, place);
    u.fingerprint.assign(text, digits.ptr);
  }
}

Baseline Baseline::Read(const std::string& path) {
  const std::shared_ptr<const FileText> file = FileText::Read(path);
  // With exceptions off, malformed text gives a discarded value, which ends in the InputError
  // below.
  nlohmann::json doc = nlohmann::json::parse(file->View(), nullptr, false);
  const std::string what = "baseline " + path + ": ";
  if (doc.is_discarded() || !doc.is_object())
    throw InputError{what + "not JSON; give a report of plugin-host audit --format json or --format sarif"};
  std::vector<std::string> fingerprints;
  bool report = false;
  Collect(doc, fingerprints, report);
  if (!report) throw InputError{what + "not a report of plugin-host audit (no items, no SARIF runs)"};
  return Of(std::move(fingerprints));
}

Baseline Baseline::Of(std::vector<std::string> fingerprints) {
  Baseline b;
  for (std::string& f : fingerprints) b.fingerprints_.insert(std::move(f));
  return b;
}

void Baseline::Apply(std::vector<Use>& uses) const {
  for (Use& u : uses) {
    if (u.compiled == Compiled::Guarded || u.accepted) continue;
    u.baseline = fingerprints_.count(u.fingerprint) != 0 ? Use::Baseline::Unchanged : Use::Baseline::New;
  }
}

}  // namespace qvzhost::audit
