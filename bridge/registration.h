// Registration of one class record tree with the host.
#pragma once

#include "bridge/class_records.h"

namespace qvz {

// Adapts `definition` to HostVersion (flags, rounded instance size, record
// version) and hands it to "PluginRegisterClass".
void RegisterClassDefinition(ClassDefinition& definition) noexcept;

// Rewrites the flags of the class and of every method, shared method, property
// and shared property record; a null list is never walked.
void AdaptFlagsToHost(ClassDefinition& definition) noexcept;

}  // namespace qvz
