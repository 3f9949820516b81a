// What each member of a registered class does on this platform, in plain words, observed once
// through the host and kept: "raises NilObjectException: NSURLRequestQVZ is nil", "returns nil".
#pragma once

#include <map>
#include <string>

#include "host/host.h"

namespace qvzhost::audit {

class AnswerBook {
 public:
  explicit AnswerBook(Host& host) : host_(host) {}
  const std::string& Constructor(const ClassInfo& cls, const MethodInfo& m);
  const std::string& Call(const ClassInfo& cls, const MethodInfo& m);
  const std::string& Assign(const ClassInfo& cls, const MethodInfo& m);  // "x.m = v" on an assignable method
  const std::string& Read(const ClassInfo& cls, const PropertyInfo& p);
  const std::string& Write(const ClassInfo& cls, const PropertyInfo& p);
  const std::string& Event(const ClassInfo& cls, const EventInfo& e);
  const std::string& Constant(const ClassInfo& cls, const ConstantInfo& k);

 private:
  template <typename F>
  const std::string& Cached(const void* record, int what, F&& observe);
  Host& host_;
  std::map<std::pair<const void*, int>, std::string> cache_;
};

}  // namespace qvzhost::audit
