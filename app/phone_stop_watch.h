#pragma once

#include <QObject>

#include <filesystem>
#include <optional>
#include <string>

#include "common/file_arrival_watch.h"

namespace otbor {

// The phone's button «Остановить нагрев и отбор» as otbor-mqtt hands it on in the data
// directory (common/phone_stop_file.h): a press is a mark not seen before at the top of
// the file. The file is looked at as soon as it is replaced, and at every period besides,
// so a press acts within a period even where the directory cannot be watched. A file
// that is not one of presses is told on stderr, once for each thing wrong with it.
class PhoneStopWatch : public QObject {
    Q_OBJECT

public:
    explicit PhoneStopWatch(std::filesystem::path directory, QObject* parent = nullptr);

    // Takes the press the file holds now as seen: it came before this start, when
    // nothing ran that it could stop. Then follows the file.
    void Start();

    // Looks at the file: Pressed() once for a new press.
    void Look();

signals:
    void Pressed();

private:
    const std::filesystem::path directory_;
    FileArrivalWatch watch_;
    std::optional<std::string> seen_;  // the latest press seen
    std::string toldProblem_;
};

}  // namespace otbor
