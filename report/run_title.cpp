#include "report/run_title.h"

#include "report/time_range.h"

namespace otbor {

std::string RunTitle(const std::string& logName, const std::vector<ReportRow>& rows) {
    if (rows.empty()) return "Журнал " + logName + ": записей пока нет";
    return "Журнал " + logName + ": прогон " + std::to_string(rows.back().run) + ", время работы " +
           OperatingTimeText(rows.front().seconds) + " – " + OperatingTimeText(rows.back().seconds) +
           ", записей " + std::to_string(rows.size());
}

std::string AwaitedLogTitle(const std::filesystem::path& log) {
    return "Жду журнал " + std::filesystem::absolute(log).lexically_normal().string() +
           ": его пока нет";
}

}  // namespace otbor
