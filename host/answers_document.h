// The answers as data: every class a plugin registered, with what each member does, from one of two
// sources. Probed through the simulator (`plugin-host answers`, and the audit of a PLUGIN), or read
// from the document that command writes (`audit --answers`); the reader needs no host, no library
// loading and no simulator, so a build without them (WebAssembly) links it with a document built in.
//
//   std::unique_ptr<const qvzhost::PluginAnswers> a = qvzhost::ReadAnswers(text);  // throws AnswersError
//   for (const qvzhost::ClassInfo* c : a->Classes()) ...
//   std::string again = qvzhost::AnswersJson(*a);  // the same bytes as `text`, when it was written so
//
// The document's layout is docs/answers.schema.json.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/class_info.h"
#include "host/member_answers.h"

namespace qvzhost {

// The layout's version: a reader refuses a document of another.
inline constexpr int kAnswersFormatVersion = 1;
// A larger document is refused unread (the plugin's answers take about 150 kB).
inline constexpr size_t kMaxAnswersSize = size_t{16} << 20;

// A document that is no answers document of this format: what is wrong, on one line.
class AnswersError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where the answers came from. Only `classes` speaks for the plugin's behaviour; the rest names the
// file that was asked, so documents asked of the Windows, Linux x86-64 and Linux arm64 builds differ
// here alone.
struct AnswersSource {
  std::string toolVersion;                   // plugin-host --version
  std::optional<std::string> pluginVersion;  // the plugin's own version, when it registers one
  std::optional<int32_t> recordVersion;      // what the plugin gave RegisterPluginVersion
  std::optional<double> hostVersion;         // the host version the plugin was loaded as (none: no REALGetRBVersion)
  std::string pluginFile;                    // the file's name, without its folder
  uint64_t pluginSize = 0;
  std::string pluginSha256;  // of the file's bytes, lower-case hex
};

class PluginAnswers {
 public:
  // Answers probed of a loaded plugin: `classes` stay the host's, and must outlive these.
  PluginAnswers(std::vector<const ClassInfo*> classes, std::vector<ClassAnswers> answers, AnswersSource source);
  PluginAnswers(const PluginAnswers&) = delete;
  PluginAnswers& operator=(const PluginAnswers&) = delete;

  const std::vector<const ClassInfo*>& Classes() const { return classes_; }  // in registration order
  const std::vector<ClassAnswers>& Answers() const { return answers_; }      // one per class, in that order
  const AnswersSource& Source() const { return source_; }

 private:
  PluginAnswers() = default;
  friend std::unique_ptr<const PluginAnswers> ReadAnswers(std::string_view document);
  std::deque<ClassInfo> store_;  // classes read from a document
  std::vector<const ClassInfo*> classes_;
  std::vector<ClassAnswers> answers_;
  AnswersSource source_;
};

// The document, as JSON (two-space indents, a line end at the end).
std::string AnswersJson(const PluginAnswers& answers);
// The same for reading: one line a member, "declaration: plain words".
std::string AnswersText(const PluginAnswers& answers);
// Reads a document AnswersJson wrote. Throws AnswersError: not JSON, another formatVersion, a field
// missing or of the wrong type, a declaration that does not parse, a superclass not among the classes
// before it, a document larger than kMaxAnswersSize.
std::unique_ptr<const PluginAnswers> ReadAnswers(std::string_view document);

}  // namespace qvzhost
