#pragma once

#include <QObject>

#include <filesystem>
#include <optional>

#include "common/file_arrival_watch.h"
#include "common/status_file.h"

namespace otbor::mqtt {

// Follows the status file in a directory: every time otbor has replaced it, the new
// snapshot. A file that cannot be read is passed over; the next one will do.
class StatusFollower : public QObject {
    Q_OBJECT

public:
    explicit StatusFollower(std::filesystem::path directory, QObject* parent = nullptr);

    // Empty once the directory is watched; otherwise why not, one Russian sentence.
    std::optional<std::string> Start() { return watch_.Start(); }

    // The file as it is now.
    std::optional<StatusSnapshot> Read() const;

signals:
    void Changed(const otbor::StatusSnapshot& snapshot);

private:
    const std::filesystem::path directory_;
    FileArrivalWatch watch_;
};

}  // namespace otbor::mqtt
