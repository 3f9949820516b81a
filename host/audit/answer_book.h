// What the classes an audit meets are and what their members do, from one set of answers (probed
// of a loaded plugin, or read from an answers document). Indexed once, before any thread reads it;
// then only read, without a lock, by any number of threads; effects are handed out by reference.
#pragma once

#include <unordered_map>
#include <vector>

#include "host/answers_document.h"

namespace qvzhost::audit {

class AnswerBook {
 public:
  // `answers` must outlive the book.
  explicit AnswerBook(const PluginAnswers& answers);
  AnswerBook(const AnswerBook&) = delete;
  AnswerBook& operator=(const AnswerBook&) = delete;

  // The registered classes, in registration order; every class a lookup below takes is one of them.
  const std::vector<const ClassInfo*>& Classes() const { return answers_.Classes(); }
  // For a new object: what a second initialisation does is no part of it.
  const std::vector<Effect>& Constructor(const ClassInfo& cls, const MethodInfo& m) const;
  const std::vector<Effect>& Method(const ClassInfo& cls, const MethodInfo& m) const;
  const std::vector<Effect>& Property(const ClassInfo& cls, const PropertyInfo& p) const;
  const std::vector<Effect>& Event(const ClassInfo& cls, const EventInfo& e) const;
  const std::vector<Effect>& Constant(const ClassInfo& cls, const ConstantInfo& k) const;

 private:
  // A class's effects by the index of each member in its ClassInfo list.
  struct Entry {
    std::vector<const std::vector<Effect>*> methods, sharedMethods, properties, sharedProperties, events, constants;
    std::vector<std::vector<Effect>> newObject;  // by index in `methods`: a constructor's, without HandleSet
  };
  const Entry* Find(const ClassInfo& cls) const;
  const PluginAnswers& answers_;
  std::unordered_map<const ClassInfo*, Entry> entries_;
};

}  // namespace qvzhost::audit
