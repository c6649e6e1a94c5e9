#pragma once

#include <QObject>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/operator_problems.h"
#include "common/status_file.h"
#include "controller/control_state.h"

namespace otbor {

// What otbor's status file says of the state and the problems at this moment.
StatusSnapshot SnapshotOf(const ControlState& state, const OperatorProblems& problems,
                          std::chrono::milliseconds period);

// The one writer of the status file. It runs on the window's thread between ticks and
// never touches the valve, which keeps its own timing thread: a slow disk delays the
// next write, not a pulse. Whoever changes the state asks for a write; changes of the
// problems ask for one themselves, and all asked for while the event loop is busy make
// one write.
class StatusReport : public QObject {
    Q_OBJECT

public:
    StatusReport(const ControlState& state, const OperatorProblems& problems,
                 std::filesystem::path directory, std::chrono::milliseconds period,
                 QObject* parent = nullptr);

    // Writes the status file at once.
    void Write();
    // Writes it as soon as the event loop gets to it.
    void WriteSoon();
    // The last snapshot: the program ends, and nothing is written after it.
    void WriteStopped();

    // Fills in what the session alone knows: the heater's permit, the pressure.
    void AddOutputs(std::function<void(StatusSnapshot&)> add) { addOutputs_ = std::move(add); }

private:
    void WriteSnapshot(const StatusSnapshot& snapshot);

    const ControlState& state_;
    const OperatorProblems& problems_;
    const std::filesystem::path directory_;
    const std::chrono::milliseconds period_;
    bool writeAsked_ = false;
    bool stopped_ = false;
    std::optional<std::string> lastProblem_;
    std::function<void(StatusSnapshot&)> addOutputs_;
};

}  // namespace otbor
