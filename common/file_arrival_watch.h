#pragma once

#include <QObject>

#include <filesystem>
#include <optional>
#include <string>

class QSocketNotifier;

namespace otbor {

// Tells through inotify each time a file of a directory has been replaced (renamed into
// place) or written and closed: how otbor-mqtt follows otbor's status file and otbor
// the phone's stop, at once rather than at its next look.
class FileArrivalWatch : public QObject {
    Q_OBJECT

public:
    FileArrivalWatch(std::filesystem::path directory, std::string name, QObject* parent = nullptr);
    ~FileArrivalWatch() override;

    // Empty once the directory is watched; otherwise why not, one Russian sentence.
    std::optional<std::string> Start();

signals:
    void Arrived();

private:
    void OnReadable();

    const std::filesystem::path directory_;
    const std::string name_;
    int inotify_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace otbor
