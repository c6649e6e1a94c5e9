#include "sim/stage_follower.h"

#include <optional>

#include "storage/log_event.h"

namespace otbor::sim {

std::vector<std::string> StageFollower::ReadNew() {
    std::vector<std::string> stages;
    for (std::string line : lines_.ReadNew().lines) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::optional<LogEvent> event = ReadLogEventLine(line);
        if (!event || event->kindName != "stage") continue;
        const std::string& text = event->text;
        stages.push_back(text.substr(0, text.find(':')));
    }
    return stages;
}

}  // namespace otbor::sim
