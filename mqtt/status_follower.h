#pragma once

#include <QObject>

#include <filesystem>
#include <optional>

#include "common/status_file.h"

class QSocketNotifier;

namespace otbor::mqtt {

// Follows the status file in a directory through inotify: every time otbor has replaced
// it, the new snapshot. A file that cannot be read is passed over; the next one will do.
class StatusFollower : public QObject {
    Q_OBJECT

public:
    explicit StatusFollower(std::filesystem::path directory, QObject* parent = nullptr);
    ~StatusFollower() override;

    // Empty once the directory is watched; otherwise why not, one Russian sentence.
    std::optional<std::string> Start();

    // The file as it is now.
    std::optional<StatusSnapshot> Read() const;

signals:
    void Changed(const otbor::StatusSnapshot& snapshot);

private:
    void OnReadable();

    const std::filesystem::path directory_;
    int inotify_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace otbor::mqtt
