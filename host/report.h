// What a plugin registered, for people (text, markdown, html) and programs (json).
#pragma once

#include <string>

#include "host/host.h"

namespace qvzhost {

// Html is the developer reference; HelpPage the page for Xojo users (host/help_page.h).
enum class ReportFormat { Text, Markdown, Html, Json, HelpPage };

// Describes every registered class in registration order. With `answers`, each member is called on
// a fresh instance with inert arguments (nil, 0, false, 0.0) and each constructor is run, and the
// report says what it gave; the plugin's trace switch is restored after touching it.
std::string CatalogueReport(Host& host, ReportFormat format, bool answers = true);

}  // namespace qvzhost
