#pragma once

#include <QObject>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/operator_problems.h"
#include "devices/output_guard.h"
#include "devices/valve_output.h"
#include "storage/disk_wait.h"
#include "storage/hang_record.h"

namespace otbor {

// The outputs otbor-guard writes closed should the program die: the valve's, with
// "auto" named as the port it found. Every further output the program drives (the
// heater's permit) is one more line here.
std::vector<std::string> GuardedPortSpecs(const Options& options, const ValveOutput& valve);

// A guard that could not be started, or that ended, leaves the valve open on a crash or
// a hang until the next start: the operator must know.
void ReportGuard(const OutputGuard& guard, OperatorProblems& problems);

// Tells the guard that the program lives: at every period, and around every write that
// waits for the disk, from the first period until the outputs are closed for a rest (a
// sleep, the end); at every period it keeps a guard that ended replaced, and the
// operator told. Before the first period nothing is told: the guard judges nothing yet,
// as nothing opens the valve or permits the heating before then.
class GuardHeartbeat : public QObject, public DiskWaitWatcher {
public:
    GuardHeartbeat(OutputGuard& guard, OperatorProblems& problems);
    ~GuardHeartbeat() override;
    GuardHeartbeat(const GuardHeartbeat&) = delete;
    GuardHeartbeat& operator=(const GuardHeartbeat&) = delete;

    void AtPeriod();
    void AtRest();

private:
    void DiskWaitBegins() override;
    void DiskWaitEnded() override;

    OutputGuard& guard_;
    OperatorProblems& problems_;
    bool beating_ = false;
};

// What the log and the operator are told at the start after the guard stopped the
// program as hung. The problem stays until the operator's «Понятно» beside it.
std::string HangEventText(const HangRecord& record);
void ShowHangAtLastRun(const HangRecord& record, OperatorProblems& problems);

}  // namespace otbor
