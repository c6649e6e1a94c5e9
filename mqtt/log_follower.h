#pragma once

#include <QObject>

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "common/file_arrival_watch.h"
#include "storage/log_event.h"

namespace otbor::mqtt {

// Follows otbor's process log for its event lines, where the run program tells each
// stage it begins: every event line appended after the start, once its CR LF has been
// written (a line cut short is no event). A log that became shorter is a new one, read
// from its beginning.
class LogFollower : public QObject {
    Q_OBJECT

public:
    explicit LogFollower(std::filesystem::path directory, QObject* parent = nullptr);

    // Takes what the log holds now as read and starts following it; empty once it
    // follows, otherwise why not, one Russian sentence.
    std::optional<std::string> Start();

signals:
    void EventRead(const otbor::LogEvent& event);

private:
    void ReadOn();
    void Take(std::string_view bytes);

    const std::filesystem::path file_;
    FileArrivalWatch watch_;
    off_t readUpTo_ = 0;
    std::string partLine_;  // the start of a line whose end has not come yet
};

}  // namespace otbor::mqtt
