// --baseline: an earlier JSON or SARIF report of the audit, whose uses are not reported again.
//
// A use is matched by its fingerprint: the item's path as the project names it, the rule's id,
// the text of the use's line without its indent and trailing blanks, and the use's place among
// the uses of that item with the same three (1 for the first in line order, 2 for the second...).
// Lines added or removed above a use leave it matched; a second use on an equal line is new;
// editing the line makes its use new.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "host/audit/scanner.h"
#include "host/audit/uses.h"

namespace qvzhost::audit {

// Sets the fingerprint of each use of an item (in line order).
void SetFingerprints(const ItemCode& item, std::vector<Use>& uses);

class Baseline {
 public:
  // Reads the report at `path` (JSON or SARIF of plugin-host audit, told by content); throws
  // InputError with one message when it is neither or has no fingerprints.
  static Baseline Read(const std::string& path);
  // The fingerprints given.
  static Baseline Of(std::vector<std::string> fingerprints);

  // Marks each use that is reported: Unchanged when its fingerprint is in the baseline, else New.
  void Apply(std::vector<Use>& uses) const;

 private:
  std::unordered_set<std::string> fingerprints_;
};

}  // namespace qvzhost::audit
