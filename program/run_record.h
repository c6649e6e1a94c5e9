#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "program/stage.h"

namespace otbor::program {

// What the body's law keeps of the column between boundaries.
struct BodyState {
    enum class Phase {
        kSearching,  // the rate raised step by step until the packing leaves its own temperature
        kTaking,     // the body's rate
        kStopped,    // the packing's guard holds the valve closed
    };
    Phase phase = Phase::kSearching;
    double searchMlH = 0;     // the search's rate now
    double startMlH = 0;      // the body's start rate, once known (0 before)
    double factor = 1;        // lowered after each stop of the guard
    double phaseSeconds = 0;  // since the search's last step, or since the stop began
    double stillShare = 1;    // of the rate, by the still's temperature

    bool operator==(const BodyState&) const = default;
};

// When a stage began, in the run's time.
struct StageSpan {
    Stage stage;
    double fromSeconds;

    bool operator==(const StageSpan&) const = default;
};

// What the program keeps of a run, and what a restart brings back.
struct RunRecord {
    Stage stage = Stage::kWarmUp;
    bool paused = false;
    double runSeconds = 0;    // the program's time, counted while it runs
    double stageSeconds = 0;  // of it in this stage
    double headsMl = 0, bodyMl = 0, tailsMl = 0;  // in each jar
    // The column's own packing temperature, taken at the end of the stabilisation; at the
    // standard atmosphere when a barometer is read, as read otherwise.
    std::optional<double> t0C;
    BodyState body;
    std::vector<StageSpan> stages;  // in the order they began

    bool operator==(const RunRecord&) const = default;
};

// The record as "name=value" pairs, for the program's file, and back. A pair that cannot
// be read leaves its part at the start's value; a record without its stage is none.
std::vector<std::pair<std::string, std::string>> RecordPairs(const RunRecord& record);
std::optional<RunRecord> RecordOf(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace otbor::program
