#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "report/report_rows.h"

namespace otbor {

// The chart's heading: the log, the run and the stretch of operating time it shows.
std::string RunTitle(const std::string& logName, const std::vector<ReportRow>& rows);

// The heading while the log does not exist yet: where it is awaited, so that an
// operator who started the wrong directory sees it.
std::string AwaitedLogTitle(const std::filesystem::path& log);

// The heading while what stands at the log's place is not read (a pipe, a folder):
// why, so that the operator sees what is wrong there.
std::string RefusedLogTitle(const std::filesystem::path& log, const std::string& refusal);

}  // namespace otbor
