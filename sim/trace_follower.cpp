#include "sim/trace_follower.h"

#include <utility>

#include "devices/trace_line.h"
#include "storage/quoted_excerpt.h"

namespace otbor::sim {
namespace {

std::string RefusalOf(std::string_view line) {
    return "строка трассировки клапана " + QuotedExcerpt(line) +
           " пропущена: она не вида «15.000213 1» (секунды с шестью знаками после точки и "
           "записанный байт)";
}

}  // namespace

TraceFollower::TraceFollower(std::filesystem::path file) : file_(file), lines_(std::move(file)) {}

TraceNews TraceFollower::ReadNew() {
    TraceNews news;
    const AppendedLines::News added = lines_.ReadNew();
    if (added.refusal) news.refusals.push_back("файл трассировки " + file_.string() + " не читается: " + *added.refusal);
    if (added.readAfresh) lastSeconds_.reset();
    for (const std::string& lineText : added.lines) {
        const std::optional<TraceLine> line = ParseTraceLine(lineText);
        if (!line) {
            news.refusals.push_back(RefusalOf(lineText));
            continue;
        }
        const bool newRun = !lastSeconds_ || line->seconds < *lastSeconds_;
        lastSeconds_ = line->seconds;
        news.edges.push_back({line->seconds, line->value != 0, newRun});
    }
    return news;
}

}  // namespace otbor::sim
