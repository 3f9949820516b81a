// The uses of the registered classes in a scanned project, each with what it does here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/audit/answer_book.h"
#include "host/audit/declarations.h"
#include "host/audit/project_tables.h"
#include "host/audit/rule_choice.h"
#include "host/audit/rules.h"
#include "host/audit/scanner.h"
#include "host/audit/use.h"
#include "host/audit/worker_pool.h"
#include "host/host.h"

namespace qvzhost::audit {

// What a use does: its rule and the words shown for it.
struct Finding {
  RuleId rule = RuleId::InertObject;
  std::string words;
};

// The uses in one item, in line order, against the project's tables; on any thread (the answers
// book serialises the host). Names the project declares itself (subclasses, properties,
// parameters, variables) are followed across its items through `tables`.
std::vector<Use> FindItemUses(const ProjectTables& tables, AnswerBook& answers, const ItemCode& item);

// Finds every use of the classes `host` registered in `items` (one project, with `declarations`
// read from each item): for each item, its uses in line order. The tables are built once and the
// items searched on the pool's threads.
std::vector<std::vector<Use>> FindUses(Host& host, AnswerBook& answers, const std::vector<ItemCode>& items,
                                       const std::vector<ItemDeclarations>& declarations, WorkerPool& pool);

}  // namespace qvzhost::audit
