#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controller/valve_flow.h"
#include "program/program_settings.h"
#include "program/run_memory.h"
#include "program/run_record.h"
#include "program/stage.h"
#include "program/stage_rules.h"

// The run program: the whole run from the warm-up to the tails, stage after stage, each
// a small rule (program/stage_rules.h); this class alone moves between them and says why.
//
// It knows nothing of windows, files or clocks. Whoever runs it (otbor's session, the
// closed-loop runner) feeds it what each period and each cycle boundary of the period
// tick saw, and does what it answers:
//
//   before each period tick:  program.AtPeriod(ticker.LastPeriodVolume());
//                             if (program.HoldsTheValveClosed()) close the valve now;
//   at each boundary, as the tick's drivesTheValve:
//                             return program.AtBoundary(seen, lawOpenTime);
//   after the tick:           for (const Told& told : program.TakeTold()) tell the operator;
//
// Until a run is started it answers the law's own open time and holds nothing, so that
// without a run otbor runs exactly as ever.

namespace otbor::program {

// One cycle boundary's readings, as the period tick's evaluation found them.
struct BoundarySeen {
    std::optional<double> dephlegmatorC;  // the cycle's averages; none without a valid reading
    std::optional<double> packingC;
    std::optional<double> stillC;  // the still's (the logger's third channel) last reading
    std::optional<double> hPa;     // a fresh barometer reading; none without one
    // The controller holds the coming cycle shut whatever the program answers (the
    // heating not permitted or not yet back, a failing cooling, a channel not read).
    bool heldShut = false;
};

// What the operator (the window, the log, the phone) must be told, in the order it
// happened.
struct Told {
    enum class Kind {
        kStageStarted,      // `text` says why it began; at «Конец» it carries the run's summary
        kPaused,            // `text` says why
        kResumed,
        kStopped,           // the operator gave the run up: the law has the valve again
        kPackingThreshold,  // the body's law of the packing threshold wants it at `celsius`
    };
    Kind kind;
    Stage stage;
    std::string text;
    double celsius = 0;
};

// What the window shows of the run.
struct StageView {
    Stage stage;
    bool paused;
    double secondsInStage;
    std::string endsWhen;  // what ends the stage, in a few words
    std::string progress;  // how far it has come
};

class RunProgram {
public:
    explicit RunProgram(const ProgramSettings& settings = {}, const ValveFlow& flow = {});
    ~RunProgram();

    // The operator starts a run at `stage` («Прогрев» from the start, or one he picks:
    // «Тело» when the column is stable already). A refusal is why not, one Russian
    // sentence: a run going on, no cycle judged yet, a criterion that needs the still's
    // reading without one, no packing reading to take the column's own temperature from.
    std::optional<std::string> Start(Stage stage);
    // The valve closed at once and nothing runs on until Resume(); told with `why`.
    void Pause(const std::string& why);
    void Resume();
    // Ends the stage now; at a jar change it is the operator's confirmation. Refused,
    // with why, where the next stage cannot begin.
    std::optional<std::string> Next();
    // The operator gives the run up: the law has the valve again.
    void Stop();
    // New settings hold from now on.
    void ChangeSettings(const ProgramSettings& settings) { settings_ = settings; }

    // After each period, with what its pulse delivered, ml, and whether the controller
    // held the take-off shut through it. A held period counts in the run's time, not in
    // its stage's or its law's: a hold is no progress.
    void AtPeriod(double deliveredMl, bool heldShut = false);
    // At each cycle boundary: the coming cycle's open time, ms, the law's being `lawOpenMs`.
    double AtBoundary(const BoundarySeen& seen, double lawOpenMs);

    // A run goes on (also at «Конец», until it is given up or a new one starts).
    bool Started() const { return started_; }
    // The valve must stay closed now: paused, or a stage that holds it closed.
    bool HoldsTheValveClosed() const;
    // A jar change waits for the operator.
    bool WaitsForJar() const;

    std::vector<Told> TakeTold();
    StageView View() const;
    const RunRecord& Record() const { return record_; }
    const ProgramSettings& Settings() const { return settings_; }

    // A run kept over a restart (or a sleep) goes on from its record, paused for `why`.
    void Restore(const RunRecord& record, const std::string& why);

private:
    Context ContextOf() const;

    std::optional<std::string> CanStartAt(Stage stage) const;
    void MoveTo(Stage stage, std::string why);
    void TakeColumnTemperature();
    void WatchTheStill(const BoundarySeen& seen);
    void SmoothThePacking();
    std::optional<std::string> NoBody(double t0C) const;
    std::string Summary() const;
    const class StageRule& Rule() const;

    ProgramSettings settings_;
    ValveFlow flow_;
    RunRecord record_;
    RunMemory memory_;
    bool started_ = false;
    std::vector<Told> told_;
};

}  // namespace otbor::program
