#pragma once

#include <optional>
#include <string>
#include <vector>

#include "report/report_rows.h"
#include "storage/log_reader.h"

namespace otbor {

// A stage of the run program on a run's time axis: from its `stage` event to the next
// stage's, to the program's stop, or to the run's last record.
struct StageBand {
    int run;
    double from, to;    // operating time, s
    std::string stage;  // «Тело»
};

// The stage a `stage` event begins, from the start of its text; none for another event.
std::optional<std::string> StageNameOf(const LogEvent& event);

// Every stage of the log's runs, in order; `rows` are all the log's rows, and
// `placedEvents` the events on their time axis (PlaceEvents).
std::vector<StageBand> StageBands(const std::vector<ReportRow>& rows, const std::vector<LogEvent>& events,
                                  const std::vector<ReportEvent>& placedEvents);

}  // namespace otbor
