// What each member of a registered class does on this platform, found by calling it through the
// simulator, told two ways: the developer reference's short form and plain words for Xojo users.
//
//   qvzhost::ClassAnswers a = qvzhost::AnswerClass(host, host.Class("NSURLConnectionQVZ"));
//   for (const qvzhost::MemberAnswer* m : a.Find("Constructor"))
//     std::cout << m->declaration << ": " << m->plain << "\n";
//   // Constructor(request As NSURLRequestQVZ): raises NilObjectException: NSURLRequestQVZ is nil; ...
//
// Each member is called on a fresh instance, first with inert arguments (Nil, 0, False, 0.0);
// constructors also with live arguments, with each object argument Nil in turn, and once more on an
// instance whose Handle is set; byref parameters get live objects, so clearing them shows. Every
// reference made for a call is released again; trace lines and exceptions are taken from the host.
// The calls hold the host's trace capture and leave its call log as it was.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/answers_document.h"
#include "host/host.h"
#include "host/member_answers.h"

namespace qvzhost {

// Calls every member of `cls`; the plugin's trace switch is restored after touching it.
// `reference` false skips the calls only the developer reference's wording needs.
ClassAnswers AnswerClass(Host& host, const ClassInfo& cls, bool reference = true);
// Every registered class, in registration order.
std::vector<ClassAnswers> AnswerAll(Host& host, bool reference = true);
// Every registered class with its answers as the audit takes them (without the calls only the
// developer reference needs): what `plugin-host answers` writes and the audit of a PLUGIN reads.
std::unique_ptr<const PluginAnswers> ProbeAnswers(Host& host, AnswersSource source);
// Where answers of `host`, loaded from `pluginPath`, come from: this tool's version, the host
// version, what the plugin registered as its version, and the file's name, size and SHA-256.
// Throws HostError when the file cannot be read again.
AnswersSource SourceOf(const Host& host, const std::string& pluginPath);

}  // namespace qvzhost
