#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>

#include "column/model_valve.h"

namespace otbor::column {

// Time since the model started. The model never reads a clock: whoever drives it
// says what time it is, a test many times faster than real time.
using ModelTime = std::chrono::microseconds;

// When the cooling water of the dephlegmator nearly stops, and for how long.
struct CoolingFailure {
    ModelTime from;
    ModelTime lasting;
};

// What the column is charged and run with. Chosen, not measured: a small charge of a
// usual strength, so that a whole run lasts hours, not days; a small still's heating;
// the still already near its boil, so that the warm-up takes a minute or so; enough
// cooling water to condense all the vapour (it leaves at about 29 °C).
struct ColumnSetup {
    double chargeLitres = 1.5;
    double chargeStrength = 0.40;  // alcohol by volume
    double heatingWatts = 1000;
    double startStillCelsius = 78;
    double coolingLitresPerMinute = 1;
    std::optional<CoolingFailure> coolingFailure;
    ModelValve valve = kModelValve;
};

// Where the run is.
enum class Phase {
    kWarmUp,      // the still heats to its boil
    kStabilising, // the vapour climbs the column; the take-off line is still dry
    kHeads,       // the first, most volatile part comes over
    kBody,
    kTails,       // the still is lean: the packing climbs and does not come back
};

struct Temperatures {
    double dephlegmator;
    double packing;
    double still;
};

// Millilitres collected from the take-off, by fraction.
struct Fractions {
    double heads = 0;
    double body = 0;
    double tails = 0;
    double Total() const { return heads + body + tails; }
};

// The valve's pulses as the column saw them. A dry pulse came before the vapour
// reached the dephlegmator and let nothing through.
struct ValvePulses {
    long pulses = 0;
    double openMs = 0;  // all pulses
    long dryPulses = 0;
    double dryOpenMs = 0;
};

// What really happened, which no sensor shows.
struct ColumnTruth {
    ModelTime time{0};
    Phase phase = Phase::kWarmUp;
    Temperatures temperatures{};
    double stillStrength = 0;  // alcohol by volume
    double separableMlPerHour = 0;  // what the column separates now
    Fractions collected;
    ValvePulses valve;
};

// A batch column with a packed section, a dephlegmator and a take-off valve, simple
// enough to read in one sitting (the constants and their sources are in the .cpp):
// - the still heats its charge to the boil, then follows the charge's boiling point
//   from about 84 °C towards 100 °C as the alcohol is taken off;
// - the packing sits at the azeotrope while the take-off stays below what the column
//   separates at its power, warms with a lag of minutes when the take-off is faster,
//   reads a little low while heads are left, and climbs for good in the tails;
// - the dephlegmator shows its cooling water's outlet while the water condenses all the
//   vapour, and the vapour's temperature once it cannot;
// - the valve lets through what ModelValve says, once the vapour has reached the top.
// The same setup, seed and calls give the same run.
class ColumnModel {
public:
    ColumnModel(const ColumnSetup& setup, std::uint32_t seed);

    // Runs the column on to `time`; a time already passed changes nothing.
    void AdvanceTo(ModelTime time);

    // The valve opened (true) or closed at `at`, which may lie a little off Now():
    // a pulse's volume follows from its edges' times. An edge that changes nothing
    // (a close while closed) is ignored.
    void SetValve(bool open, ModelTime at);

    ModelTime Now() const { return truth_.time; }
    const ColumnTruth& Truth() const { return truth_; }
    const ColumnSetup& Setup() const { return setup_; }

    // What the three DS18B20 would measure now: the true temperatures with a little
    // noise, in the sensors' 1/16 °C steps.
    Temperatures SensorReadings();

private:
    void Step(double seconds);
    void HeatOrBoil(double seconds);
    double SeparableMlPerHour() const;
    double PackingTarget() const;
    double DephlegmatorTarget() const;
    double CoolingLitresPerMinute() const;
    bool VapourAtTheTop() const;
    void Collect(double millilitres);
    void UpdatePhase();

    ColumnSetup setup_;
    std::mt19937 random_;
    ColumnTruth truth_;
    double stillAlcoholMl_;
    double stillLiquidMl_;
    double headsLeftMl_;
    double headsMl_;
    double takeOffMlPerHour_ = 0;  // as the packing feels it: the pulses, smoothed
    std::optional<ModelTime> boilingSince_;
    std::optional<ModelTime> tailsSince_;
    std::optional<ModelTime> openedAt_;
};

const char* PhaseName(Phase phase);  // in Russian: "прогрев", "тело"…

}  // namespace otbor::column
