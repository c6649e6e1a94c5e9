#include "report/run_title.h"

#include "report/time_range.h"

namespace otbor {

std::string RunTitle(const std::string& logName, const std::vector<ReportRow>& rows) {
    if (rows.empty()) return "Журнал " + logName + ": записей пока нет";
    return "Журнал " + logName + ": прогон " + std::to_string(rows.back().run) + ", время работы " +
           OperatingTimeText(rows.front().seconds) + " – " + OperatingTimeText(rows.back().seconds) +
           ", записей " + std::to_string(rows.size());
}

namespace {

std::string Shown(const std::filesystem::path& log) { return std::filesystem::absolute(log).lexically_normal().string(); }

}  // namespace

std::string AwaitedLogTitle(const std::filesystem::path& log) { return "Жду журнал " + Shown(log) + ": его пока нет"; }

std::string RefusedLogTitle(const std::filesystem::path& log, const std::string& refusal) {
    return "Журнал " + Shown(log) + " не читается: " + refusal;
}

}  // namespace otbor
