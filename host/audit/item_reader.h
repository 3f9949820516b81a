// Reads one item of a project and scans it, whatever its format: the audit's one way from an
// item's bytes to its scanned code.
#pragma once

#include "host/audit/condition.h"
#include "host/audit/project.h"
#include "host/audit/scanner.h"

namespace qvzhost::audit {

// Reads an item's file (or its block of an XML project) and scans it. With `unreadable`, first
// says whether its code can be read at all: an encrypted item is not scanned (*unreadable says
// why). Throws InputError.
ItemCode ReadItem(const ProjectItem& item, const ConditionContext& context, const char** unreadable);

}  // namespace qvzhost::audit
