// What the members an audit meets do, probed through the answers unit once per class and kept.
// Safe to use from several threads: the host is called by one at a time.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host/answers.h"
#include "host/host.h"

namespace qvzhost::audit {

class AnswerBook {
 public:
  explicit AnswerBook(Host& host) : host_(host) {}
  // For a new object: what a second initialisation does is no part of it.
  std::vector<Effect> Constructor(const ClassInfo& cls, const MethodInfo& m);
  std::vector<Effect> Method(const ClassInfo& cls, const MethodInfo& m);
  std::vector<Effect> Property(const ClassInfo& cls, const PropertyInfo& p);
  std::vector<Effect> Event(const ClassInfo& cls, const EventInfo& e);
  std::vector<Effect> Constant(const ClassInfo& cls, const ConstantInfo& k);

 private:
  std::vector<Effect> Effects(const ClassInfo& cls, MemberKind kind, size_t index);
  Host& host_;
  std::mutex mutex_;
  std::map<const ClassInfo*, ClassAnswers> classes_;
};

}  // namespace qvzhost::audit
