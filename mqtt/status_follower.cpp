#include "mqtt/status_follower.h"

#include <utility>

namespace otbor::mqtt {

StatusFollower::StatusFollower(std::filesystem::path directory, QObject* parent)
    : QObject(parent), directory_(std::move(directory)), watch_(directory_, kStatusFileName) {
    connect(&watch_, &FileArrivalWatch::Arrived, this, [this] {
        if (const std::optional<StatusSnapshot> snapshot = Read()) emit Changed(*snapshot);
    });
}

std::optional<StatusSnapshot> StatusFollower::Read() const { return ReadStatusFile(directory_); }

}  // namespace otbor::mqtt
