// The uses of the registered classes in a scanned project, each with what it does here.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/audit/answer_book.h"
#include "host/audit/declarations.h"
#include "host/audit/project_tables.h"
#include "host/audit/rule_choice.h"
#include "host/audit/rules.h"
#include "host/audit/scanner.h"
#include "host/audit/use.h"
#include "host/audit/use_words.h"
#include "host/audit/worker_pool.h"
#include "host/class_info.h"

namespace qvzhost::audit {

// What a call of the overloads that fit says, by those overloads: the same for every use of them,
// so made once. One thread's, for the classes of one audit.
class OverloadWords {
 public:
  struct Entry {
    std::string shown;  // after the member's name: "(request As NSURLRequestQVZ)", " (2 overloads fit)"
    Overloads words;
  };
  // `make` gives the entry the first time `fit` is asked for, as constructors or as methods.
  template <typename F>
  const Entry& Of(bool constructors, const std::vector<const MethodInfo*>& fit, F make) {
    auto at = entries_.find(KeyView{constructors, fit});
    if (at == entries_.end()) at = entries_.emplace(Key{constructors, fit}, make()).first;
    return at->second;
  }
  // What a property, constant, event or assigned method (`member`, of kind `kind`) does, made by
  // `make` the first time.
  template <typename F>
  const Finding& Of(int kind, const void* member, F make) {
    const std::pair<int, const void*> key{kind, member};
    auto at = members_.find(key);
    if (at == members_.end()) at = members_.emplace(key, make()).first;
    return at->second;
  }

 private:
  using Key = std::pair<bool, std::vector<const MethodInfo*>>;
  struct KeyView {
    bool constructors;
    const std::vector<const MethodInfo*>& fit;
  };
  // Keys and views of keys in one order, so that a lookup copies no list.
  struct Less {
    using is_transparent = void;
    static std::pair<bool, const std::vector<const MethodInfo*>*> Of(const Key& k) { return {k.first, &k.second}; }
    static std::pair<bool, const std::vector<const MethodInfo*>*> Of(const KeyView& k) {
      return {k.constructors, &k.fit};
    }
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
      const auto x = Of(a), y = Of(b);
      return x.first != y.first ? x.first < y.first : *x.second < *y.second;
    }
  };
  std::map<Key, Entry, Less> entries_;
  std::map<std::pair<int, const void*>, Finding> members_;
};

// The uses in one item, in line order, against the project's tables; on any thread (the answers
// book serialises the host). Names the project declares itself (subclasses, properties,
// parameters, variables) are followed across its items through `tables`. `words`, when given,
// keeps what overloads say from item to item (one for each thread).
std::vector<Use> FindItemUses(const ProjectTables& tables, const AnswerBook& answers, const ItemCode& item,
                              OverloadWords* words = nullptr);

}  // namespace qvzhost::audit
