#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "program/run_program.h"
#include "program/stage_rules.h"

namespace otbor::program::testing {

constexpr int kPeriodsPerCycle = 6;  // the default setpoint, 5, and one more

// A column that reads as its functions say, seconds into the feed.
struct Column {
    std::function<std::optional<double>(double)> packing = [](double) { return 78.2; };
    std::function<std::optional<double>(double)> still = [](double) { return 90.0; };
    std::function<std::optional<double>(double)> dephlegmator = [](double) { return 30.0; };
    std::function<std::optional<double>(double)> hPa = [](double) { return std::nullopt; };
};

// Feeds a program period after period, a boundary every cycle, each period delivering
// what the open time the last boundary gave takes off at the standard flow.
class Feed {
public:
    explicit Feed(ProgramSettings settings = Quick()) : program(settings) {}

    // Small volumes and short times, so that a whole run takes minutes of feeding.
    static ProgramSettings Quick() {
        ProgramSettings settings;
        settings.stabilisationMinutes = 1;
        settings.steadyMinutes = 1;
        settings.headsMeasure = HeadsMeasure::kMillilitres;
        settings.headsMl = 5;
        settings.tailsEndMl = 5;
        return settings;
    }

    // The periods of `seconds`, or until `until` holds after a period.
    void For(double seconds, const std::function<bool()>& until = [] { return false; }) {
        for (const double end = now + seconds; now < end && !until();) Period();
    }
    void Until(const std::function<bool()>& until, double limit = 24 * 3600) { For(limit, until); }
    void UntilStage(Stage stage) {
        Until([&] { return program.Record().stage == stage; });
        ASSERT_EQ(program.Record().stage, stage) << StageName(stage) << " never began";
    }

    void Period() {
        program.AtPeriod(flow.VolumeOfPulse(open), heldShut);
        if (program.HoldsTheValveClosed() || heldShut) open = 0;
        now += kPeriodSeconds;
        if (++inCycle == kPeriodsPerCycle) {
            inCycle = 0;
            open = program.AtBoundary(
                {column.dephlegmator(now), column.packing(now), column.still(now), column.hPa(now), heldShut}, lawOpenMs);
            if (heldShut) open = 0;
        }
    }

    // A boundary, so that the program knows the column, and the start at `stage`.
    void StartAt(Stage stage) {
        For(kPeriodSeconds * kPeriodsPerCycle);
        ASSERT_EQ(program.Start(stage), std::nullopt);
    }

    std::vector<Told> StagesStarted() {
        std::vector<Told> started;
        for (const Told& told : program.TakeTold()) {
            if (told.kind == Told::Kind::kStageStarted) started.push_back(told);
        }
        return started;
    }

    RunProgram program;
    Column column;
    ValveFlow flow;
    double lawOpenMs = 0;
    // The controller holds the take-off shut (the heating's hold, a failing cooling),
    // whatever the program answers.
    bool heldShut = false;
    double now = 0;
    double open = 0;
    int inCycle = 0;
};

}  // namespace otbor::program::testing
