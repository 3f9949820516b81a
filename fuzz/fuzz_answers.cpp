// The answers document reader on arbitrary bytes, linked without the host simulator: every input is
// read or refused with one AnswersError, never a crash or a hang. A document read is written again
// as one that reads back to the same answers (written once more, the same bytes), and the audit's
// answer book indexes it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "host/answers_document.h"
#include "host/audit/answer_book.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<const qvzhost::PluginAnswers> answers;
  try {
    answers = qvzhost::ReadAnswers(input);
  } catch (const qvzhost::AnswersError& e) {
    if (std::string_view(e.what()).find('\n') != std::string_view::npos) {
      std::fprintf(stderr, "a message of more than one line: %s\n", e.what());
      std::abort();
    }
    return 0;
  }
  const qvzhost::audit::AnswerBook book(*answers);
  for (const qvzhost::ClassInfo* c : book.Classes())
    for (const qvzhost::MethodInfo& m : c->methods) (void)book.Method(*c, m);
  const std::string written = qvzhost::AnswersJson(*answers);
  std::unique_ptr<const qvzhost::PluginAnswers> again;
  try {
    again = qvzhost::ReadAnswers(written);
  } catch (const qvzhost::AnswersError& e) {
    std::fprintf(stderr, "the document written again does not read: %s\n", e.what());
    std::abort();
  }
  if (qvzhost::AnswersJson(*again) != written) {
    std::fprintf(stderr, "the document written again reads back otherwise\n");
    std::abort();
  }
  return 0;
}
