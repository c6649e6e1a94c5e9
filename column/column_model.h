#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "column/composition.h"
#include "column/ethanol_water.h"
#include "column/model_valve.h"
#include "column/packing.h"
#include "column/washes.h"

namespace otbor::column {

// Time since the model started. The model never reads a clock: whoever drives it
// says what time it is, a test many times faster than real time.
using ModelTime = std::chrono::microseconds;

// When the cooling water of the dephlegmator nearly stops, and for how long: `from` after
// the model's start, or, `afterTheTakeOff`, `from` after the distillate began to fall into
// the jar under the valve, unless that is the heads' jar (a new jar counts afresh): once
// the column takes off, whenever that is, and with a run program once its body flows.
// The water fails once in a run; when it did is the truth's coolingFailedAt.
struct CoolingFailure {
    ModelTime from;
    ModelTime lasting;
    bool afterTheTakeOff = false;
};

// The weather over a run: the air's pressure moves by `hPa` evenly from the start
// until `over` has passed, and stays there.
struct PressureDrift {
    double hPa;
    ModelTime over;
};

// The charge: its volume and strength, and the congeners its wash brings.
struct Charge {
    double litres = 1.5;
    double strength = 0.40;  // alcohol by volume
    PerCongener mgPerLitre = Washes().front().mgPerLitre;  // of its alcohol: a sugar wash
};

// What the column is charged and run with. The demonstration's column, chosen: a small
// charge of a usual strength, so that a whole run lasts hours, not days; a small still's
// heating; the still already near its boil, so that the warm-up takes a minute or so;
// enough cooling water to condense all the vapour (it leaves at about 29 °C).
struct ColumnSetup {
    Charge charge;
    double heatingWatts = 1000;
    // What the still and the column lose to the room, W per K above it. Chosen: a still
    // with some insulation, about a tenth of its heating at the boil, and an insulated
    // column, a few per cent.
    double stillLossWattsPerKelvin = 1.5;
    double columnLossWattsPerKelvin = 0.3;
    double startStillCelsius = 78;
    double coolingLitresPerMinute = 1;
    std::optional<CoolingFailure> coolingFailure;
    // A metre and a half of scrubbers: twelve theoretical stages, which bring the top of a
    // 40 % still within a few hundredths of a degree of the azeotrope at total reflux.
    Packing packing;
    // The liquid a stage holds while the column works (a 40 mm tube packed with scrubbers
    // holds about 5 % of its volume; chosen) and how near each stage's vapour comes to
    // equilibrium with its liquid (the Murphree efficiency; 1 with the stages counted from
    // the packing's HETP, which already counts its inefficiency).
    double holdUpMlPerStage = 5;
    double murphreeEfficiency = 1;
    // The stage whose liquid the packing's sensor sits in, counted from the top (1): a
    // third of the way down, where an overload shows before it reaches the top. Whether
    // the still has a sensor of its own, the logger's third channel.
    int packingSensorStage = 4;
    bool stillSensor = true;
    double hPa = kStandardHpa;  // the ambient pressure at the start
    std::optional<PressureDrift> weather;
    bool heatingPermitted = true;  // at the start
    PurityLimits purity;
    ModelValve valve = kModelValve;

    int Stages() const { return TheoreticalStages(packing); }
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
// tails after it. No one sees this judgement: it is the measure of the best a take-off
// could have kept.
struct Fractions {
    Composition heads;
    Composition body;
    Composition tails;
    Composition Total() const { return heads + body + tails; }
};

// A jar under the valve: the distillate falls into it from `since` until the next jar is
// put in its place, and it is judged as the operator judges it, as one blend.
struct Jar {
    std::string name;
    ModelTime since{0};
    Composition blend;
    Composition clean;  // of it, the portions that were clean each, as Fractions judges them
};

// The jar a run without a program of stages collects everything into, and the jar a
// program's heads fall into.
inline constexpr char kOnlyJarName[] = "отбор";
inline constexpr char kHeadsJarName[] = "головы";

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
    std::vector<Jar> jars;  // in the order they were put under the valve, the last one there now
    ValvePulses valve;
    Composition lostVapour;  // what the cooling water could not condense
    bool heating = true;     // the still is heated
    std::optional<ModelTime> heatingStoppedAt;  // the first time the heating was withdrawn
    std::optional<ModelTime> bodyEndedAt;       // the end of the last clean portion
    std::optional<ModelTime> coolingFailedAt;   // when the setup's cooling failure began
    double hPa = kStandardHpa;
};

// A batch column of equilibrium stages with their liquid hold-up (the constants and
// their sources are in the .cpp):
// - the still heats its charge to the boil; from then on its heating, less its losses,
//   raises vapour (constant molar overflow) while its hold-up shrinks;
// - the vapour climbs the packing's theoretical stages to a total condenser, whose liquid fills
//   the take-off head; what overflows the head runs back as reflux, L = V − D;
// - every stage's vapour comes as near equilibrium with its liquid as its Murphree
//   efficiency lets it (ethanol–water by an activity-coefficient model at the pressure of
//   the moment; the congeners by their volatility against ethanol);
// - the column loses heat to the room on every stage, and the vapour it condenses so
//   runs back with the reflux;
// - the sensors read their stage's boiling point through their own lag; the dephlegmator
//   shows its cooling water's outlet while the water condenses all the vapour, and the
//   vapour's temperature once it cannot, and the vapour it cannot condense is lost;
// - the valve takes from the head what ModelValve says, into the jar under it.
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

    // A new jar, `name`, is put under the valve now: what flows from now on falls into it.
    // Before the first the distillate falls into one jar of kOnlyJarName.
    void StartJar(const std::string& name);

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
    std::vector<double> LossMolesPerSecond() const;
    double CondensedShare() const;
    bool VapourAtTheTop() const;
    double SeparableMlPerHour() const;
    void Collect(double millilitres);
    void UpdateTemperatures(double seconds);
    void UpdatePhase();
    void FollowTheWeather();
    void FailTheCoolingWhenDue();

    ColumnSetup setup_;
    std::mt19937 random_;
    ColumnTruth truth_;
    EthanolWater equilibrium_;
    CongenerVolatilities volatilities_;
    Composition charged_;
    Composition still_;
    std::vector<Composition> stages_;  // the top's first
    double stageMoles_;                // each stage's hold-up
    bool permitted_ = true;
    double vapourMolesPerSecond_ = 0;     // raised in the still
    double topVapourMolesPerSecond_ = 0;  // what of it reaches the dephlegmator
    std::optional<ModelTime> boilingSince_;  // nothing while the still does not boil
    bool bodyBegan_ = false;
    // When the distillate began to fall into the jar under the valve, unless it is the heads'.
    std::optional<ModelTime> takingOffSince_;
    ModelTime nextSeparable_{0};
    std::optional<ModelTime> openedAt_;
};

const char* PhaseName(Phase phase);  // in Russian: "прогрев", "тело"…

}  // namespace otbor::column
