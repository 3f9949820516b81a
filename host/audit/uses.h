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
#include "host/class_info.h"

namespace qvzhost::audit {

// The uses in one item, in line order, against the project's tables; on any thread (the answers
// book serialises the host). Names the project declares itself (subclasses, properties,
// parameters, variables) are followed across its items through `tables`.
std::vector<Use> FindItemUses(const ProjectTables& tables, const AnswerBook& answers, const ItemCode& item);

}  // namespace qvzhost::audit
