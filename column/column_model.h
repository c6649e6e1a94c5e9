#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "column/composition.h"
#include "column/ethanol_water.h"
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

// The weather over a run: the air's pressure moves by `hPa` evenly from the start
// until `over` has passed, and stays there.
struct PressureDrift {
    double hPa;
    ModelTime over;
};

// What the column is charged and run with. Chosen, not measured: a small charge of a
// usual strength, so that a whole run lasts hours, not days, with the congeners of a
// sugar wash's order (mg per litre of its alcohol); a small still's heating; the still
// already near its boil, so that the warm-up takes a minute or so; enough cooling water
// to condense all the vapour (it leaves at about 29 °C).
struct ColumnSetup {
    double chargeLitres = 1.5;
    double chargeStrength = 0.40;  // alcohol by volume
    double chargeHeadsMgPerLitre = 800;
    double chargeTailsMgPerLitre = 2000;
    double heatingWatts = 1000;
    double startStillCelsius = 78;
    double coolingLitresPerMinute = 1;
    std::optional<CoolingFailure> coolingFailure;
    // The packed section as theoretical stages above the still, and the stage whose
    // liquid the packing's sensor sits in, counted from the top (1). Chosen: twelve, about
    // 8 cm of a metre of packing each, bring the top of a 40 % still within 0.03 °C of the
    // azeotrope at total reflux, where six leave it at 95.4 %, short of a clean body; the
    // sensor a third of the way down, where an overload shows before it reaches the top.
    int stages = 12;
    int packingSensorStage = 4;
    double hPa = kStandardHpa;  // the ambient pressure at the start
    std::optional<PressureDrift> weather;
    bool heatingPermitted = true;  // at the start
    PurityLimits purity;
    ModelValve valve = kModelValve;
};

// Where the run is, as the liquid in the take-off head shows it.
enum class Phase {
    kWarmUp,      // the still heats to its boil
    kStabilising, // the vapour climbs the column; the take-off line is still dry
    kHeads,       // what the head holds is not yet clean
    kBody,        // it has been clean
    kTails,       // the column can no longer make it clean, or the fusel oils reach the top
};

struct Temperatures {
    double dephlegmator;
    double packing;
    double still;
};

// What was collected from the take-off, each portion (a pulse's) judged by the purity
// limits: clean is body; what is not clean is heads before the first clean portion and
// tails after it.
struct Fractions {
    Composition heads;
    Composition body;
    Composition tails;
    Composition Total() const { return heads + body + tails; }
};

// The valve's pulses as the column saw them. A dry pulse found the take-off head empty
// (before the vapour reached the top, say) and let nothing through.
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
    Temperatures temperatures{};       // where the three sensors sit, as they would read without noise
    std::vector<double> stageCelsius;  // the boiling points of the stages' liquid, the top's first
    double stillStrength = 0;          // alcohol by volume
    Composition head;                  // the liquid in the take-off head: what a pulse takes
    double separableMlPerHour = 0;     // the take-off at which the top just stays clean now
    Fractions collected;
    ValvePulses valve;
    Composition lostVapour;  // what the cooling water could not condense
    bool heating = true;     // the still is heated
    std::optional<ModelTime> heatingStoppedAt;  // the first time the heating was withdrawn
    std::optional<ModelTime> bodyEndedAt;       // the end of the last clean portion
    double hPa = kStandardHpa;
};

// A batch column of equilibrium stages with their liquid hold-up (the constants and
// their sources are in the .cpp):
// - the still heats its charge to the boil; from then on its heating, less its losses,
//   raises vapour (constant molar overflow) while its hold-up shrinks;
// - the vapour climbs `stages` theoretical stages to a total condenser, whose liquid fills
//   the take-off head; what overflows the head runs back as reflux, L = V − D;
// - every stage's vapour is in equilibrium with its liquid (ethanol–water from a measured
//   table, moved with the pressure; the congeners by their volatility against ethanol);
// - the sensors read their stage's boiling point through their own lag; the dephlegmator
//   shows its cooling water's outlet while the water condenses all the vapour, and the
//   vapour's temperature once it cannot, and the vapour it cannot condense is lost;
// - the valve takes from the head what ModelValve says.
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

    // The heater's permit from now on: withdrawn, the still stops boiling and cools. The
    // first withdrawal of a permit given is the truth's heatingStoppedAt.
    void SetHeating(bool permitted);

    // The ambient pressure from now on, hPa (a setup's weather sets it at every step).
    void SetPressure(double hPa);

    ModelTime Now() const { return truth_.time; }
    const ColumnTruth& Truth() const { return truth_; }
    const ColumnSetup& Setup() const { return setup_; }

    // What the charge held, and what is in the column now (still, stages and head).
    const Composition& Charged() const { return charged_; }
    Composition Held() const;

    // What the three DS18B20 would measure now: the true temperatures with a little
    // noise, in the sensors' 1/16 °C steps.
    Temperatures SensorReadings();

    // The dephlegmator's cooling water now, what a flow meter on it measures.
    double CoolingLitresPerMinute() const;

private:
    void Step(double seconds);
    void HeatOrCool(double seconds);
    bool Boiling() const { return boilingSince_.has_value(); }
    void StartBoiling();
    void StopBoiling();
    void Exchange(double seconds);
    double VapourMolesPerSecond() const;
    double CondensedShare() const;
    bool VapourAtTheTop() const;
    double SeparableMlPerHour() const;
    void Collect(double millilitres);
    void UpdateTemperatures(double seconds);
    void UpdatePhase();
    void FollowTheWeather();

    ColumnSetup setup_;
    std::mt19937 random_;
    ColumnTruth truth_;
    EthanolWater equilibrium_;
    Composition charged_;
    Composition still_;
    std::vector<Composition> stages_;  // the top's first
    double stageMoles_;                // each stage's hold-up
    bool permitted_ = true;
    double vapourMolesPerSecond_ = 0;
    std::optional<ModelTime> boilingSince_;  // nothing while the still does not boil
    bool bodyBegan_ = false;
    ModelTime nextSeparable_{0};
    std::optional<ModelTime> openedAt_;
};

const char* PhaseName(Phase phase);  // in Russian: "прогрев", "тело"…

}  // namespace otbor::column
