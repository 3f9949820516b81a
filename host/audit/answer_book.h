// The answers unit's plain words for the members an audit meets, probed once per class and kept.
// Safe to use from several threads: the host is called by one at a time.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "host/answers.h"
#include "host/host.h"

namespace qvzhost::audit {

class AnswerBook {
 public:
  explicit AnswerBook(Host& host) : host_(host) {}
  // "raises NilObjectException: NSURLRequestQVZ is nil", "creates the object", "with resumeData
  // Nil, raises ...; otherwise creates the object", for a new object.
  std::string Constructor(const ClassInfo& cls, const MethodInfo& m);
  // "returns Nil", "does nothing", "returns False; assigning it does nothing".
  std::string Method(const ClassInfo& cls, const MethodInfo& m);
  // "returns 0; read-only", "keeps what is assigned (0 at first)".
  std::string Property(const ClassInfo& cls, const PropertyInfo& p);
  std::string Event(const ClassInfo& cls, const EventInfo& e);        // "this event never fires ..."
  std::string Constant(const ClassInfo& cls, const ConstantInfo& k);  // "is 1, as on every platform"

 private:
  std::string Plain(const ClassInfo& cls, MemberKind kind, size_t index);
  Host& host_;
  std::mutex mutex_;
  std::map<const ClassInfo*, ClassAnswers> classes_;
};

}  // namespace qvzhost::audit
