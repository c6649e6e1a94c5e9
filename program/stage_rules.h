#pragma once

#include <optional>
#include <string>
#include <vector>

#include "controller/valve_flow.h"
#include "program/program_settings.h"
#include "program/run_memory.h"
#include "program/run_record.h"
#include "program/stage.h"

namespace otbor::program {

struct Told;

inline constexpr double kPeriodSeconds = 2.5;
// The most the valve opens in a period, ms: the law's own longest open time.
inline constexpr double kLongestOpenMs = 750;
// The DS18B20's step at its finest resolution, 1/16 °C: what "held still" allows.
inline constexpr double kSensorStepC = 0.0625;
// How long the packing's readings are smoothed over for the body's law, s: a few cycles
// of readings, less than the few minutes the column takes to settle after a change.
inline constexpr double kPackingSmoothingSeconds = 120;

// What a stage's rule works on: the settings, the valve's flow, the run's record and its
// memory (which hold the last boundary's readings), and the operator to tell.
struct Context {
    const ProgramSettings& settings;
    const ValveFlow& flow;
    RunRecord& record;
    RunMemory& memory;
    std::vector<Told>& told;

    // The open time per period that takes off `mlPerHour` through the valve's flow, ms,
    // within the valve's longest.
    double OpenTimeFor(double mlPerHour) const;
    // What the valve takes off at its longest open time, ml/h.
    double MostMlPerHour() const;
};

// One stage: what it does while it lasts and what ends it. Rules keep nothing of their
// own: whatever lasts is in the context's record or memory, so that one rule serves every
// run and a restart loses nothing of the record.
class StageRule {
public:
    virtual ~StageRule() = default;

    virtual void Enter(Context& context) const;
    // After each period it ran in (its time and its jar already counted): why the stage
    // ends, one Russian phrase; none while it goes on.
    virtual std::optional<std::string> AtPeriod(Context& context) const;
    // At each boundary it runs in, with the boundary's readings in the memory: the same.
    virtual std::optional<std::string> AtBoundary(Context& context) const;
    // The coming cycle's open time, ms; the law's being `lawOpenMs`.
    virtual double OpenTime(const Context& context, double lawOpenMs) const;

    // What ends it and how far it has come, in a few words for the window.
    virtual std::string EndsWhen(const Context& context) const = 0;
    virtual std::string Progress(const Context& context) const = 0;
};

const StageRule& RuleOf(Stage stage);

// "12.5" for the window's texts: at most `decimals` places, no trailing zeros.
std::string Shown(double value, int decimals);
// "1:05:30" or "5:30".
std::string DurationText(double seconds);

// The parts one after another, "a, b, c".
std::string Joined(const std::vector<std::string>& parts);

}  // namespace otbor::program
