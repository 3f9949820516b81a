// One emitter per format, each in a file of its own (text_report.cpp, json_report.cpp,
// sarif_report.cpp, gcc_report.cpp, github_report.cpp); kFormats (findings_report.cpp) names them.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "host/audit/findings_report.h"

namespace qvzhost::audit {

std::unique_ptr<Report> StartTextReport(const ReportHead& head, std::ostream& out);
void WriteTextNeverBuilt(const Project& project, const std::string& why, std::ostream& out);

std::unique_ptr<Report> StartJsonReport(const ReportHead& head, std::ostream& out);
void WriteJsonNeverBuilt(const Project& project, const std::string& why, std::ostream& out);

std::unique_ptr<Report> StartSarifReport(const ReportHead& head, std::ostream& out);
void WriteSarifNeverBuilt(const Project& project, const std::string& why, std::ostream& out);

std::unique_ptr<Report> StartGccReport(const ReportHead& head, std::ostream& out);
void WriteGccNeverBuilt(const Project& project, const std::string& why, std::ostream& out);

std::unique_ptr<Report> StartGithubReport(const ReportHead& head, std::ostream& out);
void WriteGithubNeverBuilt(const Project& project, const std::string& why, std::ostream& out);

}  // namespace qvzhost::audit
