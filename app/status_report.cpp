#include "app/status_report.h"

#include <QTimer>

#include <cstdio>
#include <utility>

#include "common/problem_kind_names.h"
#include "controller/text_forms.h"

namespace otbor {
namespace {

std::string_view NameOf(ProblemKind kind) {
    switch (kind) {
    case ProblemKind::kValve: return kValveProblem;
    case ProblemKind::kValveLineChanged: return "valve_line_changed";
    case ProblemKind::kSensorData: return "sensor_data";
    case ProblemKind::kSensorFileKept: return "sensor_file_kept";
    case ProblemKind::kSave: return "save";
    case ProblemKind::kAlarmSilent: return "alarm_silent";
    case ProblemKind::kCalibration: return "calibration";
    case ProblemKind::kValveSimulated: return "valve_simulated";
    case ProblemKind::kModemManager: return "modem_manager";
    case ProblemKind::kSleep: return "sleep";
    case ProblemKind::kSlept: return "slept";
    case ProblemKind::kOverheat: return kDephlegmatorOverheatingProblem;
    case ProblemKind::kHeaterOff: return kHeaterCutProblem;
    case ProblemKind::kCrashGuard: return "crash_guard";
    case ProblemKind::kHungStopped: return "hung_stopped";
    case ProblemKind::kSensorNumbers: return "sensor_numbers";
    case ProblemKind::kPressureRefused: return "pressure_refused";
    case ProblemKind::kPackingCold: return "packing_cold";
    case ProblemKind::kPressureStale: return "pressure_stale";
    case ProblemKind::kCoolingWater: return kCoolingWaterProblem;
    case ProblemKind::kCoolingWaterStale: return "cooling_water_stale";
    case ProblemKind::kSettingsRefused: return "settings_refused";
    case ProblemKind::kJarChange: return kJarChangeProblem;
    case ProblemKind::kProgramPaused: return "program_paused";
    case ProblemKind::kProgramRefused: return "program_refused";
    case ProblemKind::kRunEnded: return kRunEndedProblem;
    }
    return "unknown";
}

std::optional<double> Number(const std::string& text) { return PlainNumber(text); }

StatusAlarm AlarmOf(const ControlState& state) {
    const std::optional<double> volume = Number(state.T2[kAlarmVolumeSpinner]);
    const std::optional<double> collected = Number(state.volu);
    const bool reached = state.Che && volume && collected && *collected >= *volume;
    return {state.Che, reached, volume, collected, state.TimeRest};
}

}  // namespace

StatusSnapshot SnapshotOf(const ControlState& state, const OperatorProblems& problems,
                          std::chrono::milliseconds period) {
    StatusSnapshot snapshot;
    snapshot.version = OTBOR_VERSION;
    snapshot.time = QDateTime::currentDateTimeUtc();
    snapshot.periodMs = static_cast<int>(period.count());
    snapshot.dephlegmatorC = Number(state.T[1]);
    snapshot.packingC = Number(state.T[2]);
    snapshot.cyclePeriods = Number(state.T2[0]);
    snapshot.dephlegmatorThresholdC = Number(state.T2[1]);
    snapshot.packingThresholdC = Number(state.T2[2]);
    snapshot.toleranceC = Number(state.T2[3]);
    snapshot.openTimeMs = Number(state.otkr);
    snapshot.periodInCycle = Number(state.ciklov);
    snapshot.volumeMl = Number(state.ml);
    snapshot.cycleVolumeMl = Number(state.mlcikl);
    snapshot.rateMlH = Number(state.otb);
    snapshot.averageRateMlH = Number(state.srotb);
    snapshot.alarm = AlarmOf(state);
    snapshot.dephlegmatorOverheated = problems.Has(ProblemKind::kOverheat);
    for (const auto& [kind, shown] : problems.CurrentWithKinds()) {
        snapshot.problems.push_back({std::string(NameOf(kind)),
                                     shown.weight == ProblemWeight::kAtRisk ? "red" : "yellow",
                                     shown.title.toStdString(), shown.detail.toStdString()});
    }
    return snapshot;
}

StatusReport::StatusReport(const ControlState& state, const OperatorProblems& problems,
                           std::filesystem::path directory, std::chrono::milliseconds period,
                           QObject* parent)
    : QObject(parent),
      state_(state),
      problems_(problems),
      directory_(std::move(directory)),
      period_(period) {
    connect(&problems_, &OperatorProblems::ListChanged, this, &StatusReport::WriteSoon);
}

void StatusReport::Write() {
    writeAsked_ = false;
    if (stopped_) return;
    StatusSnapshot snapshot = SnapshotOf(state_, problems_, period_);
    if (addOutputs_) addOutputs_(snapshot);
    WriteSnapshot(snapshot);
}

void StatusReport::WriteSoon() {
    if (writeAsked_) return;
    writeAsked_ = true;
    QTimer::singleShot(0, this, [this] {
        if (writeAsked_) Write();
    });
}

void StatusReport::WriteStopped() {
    stopped_ = true;
    StatusSnapshot snapshot = SnapshotOf(state_, problems_, period_);
    if (addOutputs_) addOutputs_(snapshot);
    snapshot.running = false;
    WriteSnapshot(snapshot);
}

// Only stderr hears of a status file that cannot be written, once a change: the state
// file in the same directory is the operator's, and its failure shows in the window.
void StatusReport::WriteSnapshot(const StatusSnapshot& snapshot) {
    std::optional<std::string> problem = WriteStatusFile(directory_, snapshot);
    if (problem == lastProblem_) return;
    if (problem) {
        std::fprintf(stderr, "otbor: %s\n", problem->c_str());
    } else {
        std::fputs("otbor: файл состояния для других программ снова записывается\n", stderr);
    }
    lastProblem_ = std::move(problem);
}

}  // namespace otbor
