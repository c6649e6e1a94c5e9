#pragma once

#include <QObject>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/file_arrival_watch.h"
#include "common/refusal_once.h"
#include "common/status_file.h"

namespace otbor::mqtt {

// Follows the status file in a directory: every time otbor has replaced it, the new
// snapshot. A file that cannot be read is passed over; the next one will do. One that is
// there but is not read (a pipe, a device, a folder, too large) is told of through
// `say`, once until a file has been read again.
class StatusFollower : public QObject {
    Q_OBJECT

public:
    StatusFollower(std::filesystem::path directory, std::function<void(const std::string&)> say,
                   QObject* parent = nullptr);

    // Empty once the directory is watched; otherwise why not, one Russian sentence.
    std::optional<std::string> Start() { return watch_.Start(); }

    // The file as it is now.
    std::optional<StatusSnapshot> Read();

signals:
    void Changed(const otbor::StatusSnapshot& snapshot);

private:
    const std::filesystem::path directory_;
    const std::function<void(const std::string&)> say_;
    RefusalOnce refusal_;
    FileArrivalWatch watch_;
};

}  // namespace otbor::mqtt
