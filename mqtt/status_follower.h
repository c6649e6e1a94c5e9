#pragma once

#include <QObject>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/refusal_once.h"
#include "common/status_file.h"

class QSocketNotifier;

namespace otbor::mqtt {

// Follows the status file in a directory through inotify: every time otbor has replaced
// it, the new snapshot. A file that cannot be read is passed over; the next one will do.
// One that is there but is not read (a pipe, a device, a folder, too large) is told of
// through `say`, once until a file has been read again.
class StatusFollower : public QObject {
    Q_OBJECT

public:
    StatusFollower(std::filesystem::path directory, std::function<void(const std::string&)> say,
                   QObject* parent = nullptr);
    ~StatusFollower() override;

    // Empty once the directory is watched; otherwise why not, one Russian sentence.
    std::optional<std::string> Start();

    // The file as it is now.
    std::optional<StatusSnapshot> Read();

signals:
    void Changed(const otbor::StatusSnapshot& snapshot);

private:
    void OnReadable();

    const std::filesystem::path directory_;
    const std::function<void(const std::string&)> say_;
    RefusalOnce refusal_;
    int inotify_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace otbor::mqtt
