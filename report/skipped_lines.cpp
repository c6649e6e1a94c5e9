#include "report/skipped_lines.h"

namespace otbor {

std::string SkippedLinesText(const std::filesystem::path& log, std::size_t skipped) {
    return "otbor-report: в " + log.string() + " пропущено строк, не похожих на записи журнала: " +
           std::to_string(skipped) + "\n";
}

}  // namespace otbor
