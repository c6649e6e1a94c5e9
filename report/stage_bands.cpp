#include "report/stage_bands.h"

#include <algorithm>
#include <map>

#include "program/stage.h"

namespace otbor {

std::optional<std::string> StageNameOf(const LogEvent& event) {
    if (event.kind != LogEventKind::Stage) return std::nullopt;
    for (const program::Stage stage : program::kStages) {
        const std::string name(program::StageName(stage));
        if (event.text.starts_with(name + ":")) return name;
    }
    return std::nullopt;
}

std::vector<StageBand> StageBands(const std::vector<ReportRow>& rows, const std::vector<LogEvent>& events,
                                  const std::vector<ReportEvent>& placedEvents) {
    std::map<int, double> runEnds;
    for (const ReportRow& row : rows) runEnds[row.run] = std::max(runEnds[row.run], row.seconds);
    std::vector<StageBand> bands;
    const auto close = [&](int run, double at) {
        if (!bands.empty() && bands.back().run == run && bands.back().to < 0) bands.back().to = std::max(at, bands.back().from);
    };
    for (const ReportEvent& placed : placedEvents) {
        const LogEvent& event = events[placed.event];
        if (event.kind == LogEventKind::ProgramStopped) close(placed.run, placed.seconds);
        const std::optional<std::string> stage = StageNameOf(event);
        if (!stage) continue;
        close(placed.run, placed.seconds);
        bands.push_back({placed.run, placed.seconds, -1, *stage});
    }
    for (StageBand& band : bands) {
        if (band.to < 0) band.to = std::max(band.from, runEnds[band.run]);
    }
    return bands;
}

}  // namespace otbor
