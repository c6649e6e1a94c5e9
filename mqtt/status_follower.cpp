#include "mqtt/status_follower.h"

#include <utility>

namespace otbor::mqtt {

StatusFollower::StatusFollower(std::filesystem::path directory,
                               std::function<void(const std::string&)> say, QObject* parent)
    : QObject(parent), directory_(std::move(directory)), say_(std::move(say)), watch_(directory_, kStatusFileName) {
    connect(&watch_, &FileArrivalWatch::Arrived, this, [this] {
        if (const std::optional<StatusSnapshot> snapshot = Read()) emit Changed(*snapshot);
    });
}

std::optional<StatusSnapshot> StatusFollower::Read() {
    std::string refusal;
    std::optional<StatusSnapshot> snapshot = ReadStatusFile(directory_, &refusal);
    if (const auto said = refusal_.Note(refusal)) {
        say_("файл состояния " + (directory_ / kStatusFileName).string() + " не читается: " + *said +
             "; он пропущен до следующей замены");
    }
    return snapshot;
}

}  // namespace otbor::mqtt
