// The level of a finding and what to do about it, read from its plain words.
#pragma once

#include <string>
#include <string_view>

namespace qvzhost::audit {

enum class Severity { Note, Warning, Error };

// Error for words that say the use raises, Warning for a fixed answer, nothing done or an event
// that never fires, Note otherwise.
Severity SeverityOf(const std::string& finding);
// The suggestion shown with a finding ("guard the code with #If TargetMacOS", ...); empty for a note.
std::string_view SuggestionFor(const std::string& finding);

}  // namespace qvzhost::audit
