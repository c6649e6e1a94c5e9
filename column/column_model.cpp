#include "column/column_model.h"

#include <algorithm>
#include <cmath>

#include "column/alcohol_strength.h"
#include "column/ds18b20.h"

namespace otbor::column {
namespace {

using Seconds = std::chrono::duration<double>;

// Physical constants (CRC Handbook of Chemistry and Physics): the specific heats of the
// liquids, J/(g·K), and the molar heats of vaporisation at the normal boiling point,
// J/mol. A mixture's are taken in proportion; the heat of mixing is left out.
constexpr double kWaterHeatJoulesPerGramKelvin = 4.186;
constexpr double kEthanolHeatJoulesPerGramKelvin = 2.44;
constexpr double kWaterVaporisationJoulesPerMole = 40650;
constexpr double kEthanolVaporisationJoulesPerMole = 38560;

// The installation; chosen, not measured.
constexpr double kRoomCelsius = 20;          // the packing before the vapour reaches it
constexpr double kCoolingInletCelsius = 15;  // mains water
// The trickle left when the cooling fails, l/min: too little for the vapour.
constexpr double kFailedCoolingLitresPerMinute = 0.1;
// From the boil until the vapour reaches the top and the take-off head starts to fill;
// meanwhile the vapour condenses on the cold packing and runs back.
constexpr Seconds kVapourRise{60};
// The take-off head holds 5 ml.
constexpr double kHeadHoldUpMl = 5;
// A still boiled down to this is dry: the heating can raise no more vapour, and it
// starts to boil only with enough to fill the packing's hold-up as well.
constexpr double kDryStillMl = 20;
// The sensors follow their stage through their sleeve's lag; once the vapour has gone the
// packing cools slowly towards the room; the dephlegmator's sensor sits in the water's way.
constexpr Seconds kSensorLag{20};
constexpr Seconds kPackingCooling{600};
constexpr Seconds kDephlegmatorLag{10};

// What a DS18B20 adds to the truth: a little noise, then its 1/16 °C steps.
constexpr double kSensorNoiseCelsius = 0.02;

// The model's own step: short against every lag above and against a stage's hold-up
// turning over.
constexpr ModelTime kStep = std::chrono::milliseconds(250);
// How often the column's separable rate is worked out again: it moves with the still.
constexpr ModelTime kSeparableEvery = std::chrono::seconds(10);

double Approach(double value, double target, double seconds, Seconds lag) {
    return target + (value - target) * std::exp(-seconds / lag.count());
}

double VaporisationJoulesPerMole(double x) {
    return x * kEthanolVaporisationJoulesPerMole + (1 - x) * kWaterVaporisationJoulesPerMole;
}

double MolesPerMl(double x) { return 1 / MillilitresAt20(x, 1 - x); }

// The charge: `litres` at `strength`, with its congeners per litre of its alcohol.
Composition ChargeOf(const Charge& charge) {
    const double x = EthanolMoleFraction(charge.strength);
    const double moles = charge.litres * 1000 * MolesPerMl(x);
    Composition composition{moles * x, moles * (1 - x)};
    for (const Congener congener : kCongeners) {
        composition.Of(congener) = CongenerMoles(congener, charge.mgPerLitre[Index(congener)], composition.ethanol);
    }
    return composition;
}

// What leaves a liquid of `liquid` in `vapourMoles` of vapour in equilibrium with it. The
// congeners' share is taken as if they left continuously over the step, so that a stage
// that holds little never gives more than it has.
Composition EquilibriumVapour(const Composition& liquid, double vapourMoles, const EthanolWater& equilibrium,
                              const CongenerVolatilities& volatilities) {
    const double x = liquid.EthanolFraction();
    const double y = equilibrium.Boil(x).vapourEthanol;
    const double k = equilibrium.EthanolK(x);
    Composition vapour{vapourMoles * y, vapourMoles * (1 - y)};
    for (const Congener congener : kCongeners) {
        const double moles = liquid.Of(congener);
        vapour.Of(congener) = moles * (1 - std::exp(-vapourMoles * k * volatilities.At(congener, x) / liquid.Moles()));
    }
    return vapour;
}

}  // namespace

ColumnModel::ColumnModel(const ColumnSetup& setup, std::uint32_t seed)
    : setup_(setup),
      random_(seed),
      equilibrium_(setup.hPa),
      volatilities_(equilibrium_),
      charged_(ChargeOf(setup.charge)),
      still_(charged_),
      stages_(static_cast<std::size_t>(setup.Stages())),
      // A stage holds its volume of a liquid near the azeotrope, as it does in the body.
      stageMoles_(setup.holdUpMlPerStage * MolesPerMl(equilibrium_.AzeotropeX())) {
    truth_.temperatures = {kCoolingInletCelsius, kRoomCelsius, setup.startStillCelsius};
    truth_.stageCelsius.assign(stages_.size(), kRoomCelsius);
    truth_.stillStrength = still_.Strength();
    truth_.hPa = setup.hPa;
    permitted_ = truth_.heating = setup.heatingPermitted;
    UpdatePhase();
}

Composition ColumnModel::Held() const {
    Composition held = still_ + truth_.head;
    for (const Composition& stage : stages_) held += stage;
    return held;
}

void ColumnModel::AdvanceTo(ModelTime time) {
    while (truth_.time < time) {
        const ModelTime step = std::min(kStep, time - truth_.time);
        truth_.time += step;
        Step(Seconds(step).count());
    }
}

void ColumnModel::SetHeating(bool permitted) {
    if (permitted_ && !permitted && !truth_.heatingStoppedAt) truth_.heatingStoppedAt = truth_.time;
    permitted_ = permitted;
    truth_.heating = permitted;
}

// The equilibrium is worked out afresh only once the pressure has moved a little, not
// at every step: 0.05 hPa moves the boiling points by about 1 mK.
void ColumnModel::FollowTheWeather() {
    if (!setup_.weather) return;
    const PressureDrift& drift = *setup_.weather;
    const double done = std::min(1.0, Seconds(truth_.time) / Seconds(drift.over));
    const double hPa = setup_.hPa + drift.hPa * done;
    if (std::abs(hPa - equilibrium_.Hpa()) >= 0.05 || (done == 1.0 && hPa != equilibrium_.Hpa())) SetPressure(hPa);
}

void ColumnModel::SetPressure(double hPa) {
    if (hPa == equilibrium_.Hpa()) return;
    equilibrium_ = EthanolWater(hPa);
    volatilities_ = CongenerVolatilities(equilibrium_);
    truth_.hPa = hPa;
}

void ColumnModel::StartJar(const std::string& name) {
    truth_.jars.push_back({name, truth_.time, {}, {}});
    takingOffSince_.reset();
}

// The moment is the failure's own, though it is noticed at the step that reaches it.
void ColumnModel::FailTheCoolingWhenDue() {
    const std::optional<CoolingFailure>& failure = setup_.coolingFailure;
    if (!failure || truth_.coolingFailedAt) return;
    if (failure->afterTheTakeOff && !takingOffSince_) return;
    const ModelTime due = (failure->afterTheTakeOff ? *takingOffSince_ : ModelTime(0)) + failure->from;
    if (truth_.time >= due) truth_.coolingFailedAt = due;
}

void ColumnModel::Step(double seconds) {
    FollowTheWeather();
    FailTheCoolingWhenDue();
    HeatOrCool(seconds);
    if (VapourAtTheTop()) {
        Exchange(seconds);
    } else {
        topVapourMolesPerSecond_ = 0;
    }
    truth_.stillStrength = still_.Strength();
    if (truth_.time >= nextSeparable_) {
        truth_.separableMlPerHour = SeparableMlPerHour();
        nextSeparable_ = truth_.time + kSeparableEvery;
    }
    UpdateTemperatures(seconds);
    UpdatePhase();
}

// Below its boiling point the charge takes the heating less its losses; at the boil
// that heat raises vapour and the still sits at the boiling point of what is left in it.
void ColumnModel::HeatOrCool(double seconds) {
    double& still = truth_.temperatures.still;
    const double x = still_.EthanolFraction();
    const double watts =
        (permitted_ ? setup_.heatingWatts : 0) - setup_.stillLossWattsPerKelvin * (still - kRoomCelsius);
    const double stillMl = still_.Millilitres();
    const double packingMl = setup_.holdUpMlPerStage * static_cast<double>(stages_.size());
    if (Boiling() && (watts <= 0 || stillMl < kDryStillMl)) StopBoiling();
    if (!Boiling()) {
        const double joulesPerKelvin = still_.ethanol * kEthanolGramsPerMole * kEthanolHeatJoulesPerGramKelvin +
                                       still_.water * kWaterGramsPerMole * kWaterHeatJoulesPerGramKelvin;
        if (joulesPerKelvin > 0) still += watts * seconds / joulesPerKelvin;
        if (still < equilibrium_.Boil(x).celsius || watts <= 0 || stillMl < kDryStillMl + packingMl) return;
        StartBoiling();
    }
    still = equilibrium_.Boil(x).celsius;
    vapourMolesPerSecond_ = watts / VaporisationJoulesPerMole(x);
}

void ColumnModel::StartBoiling() {
    boilingSince_ = truth_.time;
    nextSeparable_ = truth_.time;
}

// The vapour gone, the packing's liquid drains back into the still; the head keeps its.
void ColumnModel::StopBoiling() {
    vapourMolesPerSecond_ = 0;
    topVapourMolesPerSecond_ = 0;
    boilingSince_.reset();
    nextSeparable_ = truth_.time;
    for (Composition& stage : stages_) {
        still_ += stage;
        stage = {};
    }
}

bool ColumnModel::VapourAtTheTop() const {
    return boilingSince_ && truth_.time - *boilingSince_ >= std::chrono::duration_cast<ModelTime>(kVapourRise);
}

// What each stage's share of the column's losses condenses of the vapour, mol/s, the
// top's first: its share of the column's W/K over its boiling point's rise above the room.
std::vector<double> ColumnModel::LossMolesPerSecond() const {
    std::vector<double> condensed(stages_.size());
    const double wattsPerKelvin = setup_.columnLossWattsPerKelvin / static_cast<double>(stages_.size());
    for (std::size_t i = 0; i < stages_.size(); ++i) {
        const double x = stages_[i].Moles() > 0 ? stages_[i].EthanolFraction() : still_.EthanolFraction();
        const double watts = wattsPerKelvin * std::max(0.0, equilibrium_.Boil(x).celsius - kRoomCelsius);
        condensed[i] = watts / VaporisationJoulesPerMole(x);
    }
    return condensed;
}

// One step of the stages. The vapour climbs from the still: each stage sends up, of what
// reaches it, all but what its heat loss condenses; of that, its Murphree efficiency's
// share leaves in equilibrium with its liquid and the rest passes as it came. The top's
// vapour is condensed into the head, and what overflows the head runs down as reflux
// through every stage into the still, each stage keeping its hold-up.
void ColumnModel::Exchange(double seconds) {
    if (stages_.front().Moles() == 0) {
        // The packing's liquid, condensed from the first vapour, as the still's.
        for (Composition& stage : stages_) {
            const Composition taken = still_.Scaled(stageMoles_ / still_.Moles());
            stage += taken;
            still_ -= taken;
        }
    }
    const double efficiency = std::clamp(setup_.murphreeEfficiency, 0.0, 1.0);
    const std::vector<double> losses = LossMolesPerSecond();
    Composition rising = EquilibriumVapour(still_, vapourMolesPerSecond_ * seconds, equilibrium_, volatilities_);
    still_ -= rising;
    for (std::size_t i = stages_.size(); i-- > 0;) {
        Composition& stage = stages_[i];
        const double leaving = std::max(0.0, rising.Moles() - losses[i] * seconds);
        const Composition passing = rising.Moles() > 0 ? rising.Scaled((1 - efficiency) * leaving / rising.Moles()) : Composition{};
        const Composition equilibrated = EquilibriumVapour(stage, efficiency * leaving, equilibrium_, volatilities_);
        stage += rising - passing - equilibrated;
        rising = passing + equilibrated;
    }
    topVapourMolesPerSecond_ = rising.Moles() / seconds;

    const Composition condensed = rising.Scaled(CondensedShare());
    truth_.lostVapour += rising - condensed;
    Composition& head = truth_.head;
    head += condensed;
    const double headMoles = kHeadHoldUpMl * MolesPerMl(head.EthanolFraction());
    Composition reflux = head.Moles() > headMoles ? head.Scaled((head.Moles() - headMoles) / head.Moles()) : Composition{};
    head -= reflux;
    for (Composition& stage : stages_) {
        stage += reflux;
        reflux = stage.Scaled(std::max(0.0, stage.Moles() - stageMoles_) / stage.Moles());
        stage -= reflux;
    }
    still_ += reflux;
}

// The vapour's heat against what the cooling water can take before it leaves as hot as
// the vapour.
double ColumnModel::CondensedShare() const {
    const double vapourWatts = topVapourMolesPerSecond_ * VaporisationJoulesPerMole(stages_.front().EthanolFraction());
    if (vapourWatts <= 0) return 1;
    const double waterGramsPerSecond = CoolingLitresPerMinute() * 1000 / 60;
    const double vapourCelsius = equilibrium_.Boil(stages_.front().EthanolFraction()).celsius;
    const double canTake = waterGramsPerSecond * kWaterHeatJoulesPerGramKelvin * (vapourCelsius - kCoolingInletCelsius);
    return std::clamp(canTake / vapourWatts, 0.0, 1.0);
}

double ColumnModel::CoolingLitresPerMinute() const {
    const std::optional<ModelTime>& failedAt = truth_.coolingFailedAt;
    if (failedAt && truth_.time < *failedAt + setup_.coolingFailure->lasting) return kFailedCoolingLitresPerMinute;
    return setup_.coolingLitresPerMinute;
}

// The column at a steady take-off D: from the top, whose vapour is just at the strength
// limit, each stage's liquid is what gives its vapour (with its efficiency, from the
// vapour under it), and the vapour under it follows the stage's balance
// V(under)·y(under) = L·x + D·x(top), the flows changed by each stage's heat loss. D is
// separable when the still needed under the last stage is no richer than the still
// there is; the largest such D is found by halving, from total reflux (none separable
// when even that needs a richer still).
double ColumnModel::SeparableMlPerHour() const {
    if (!Boiling() || vapourMolesPerSecond_ <= 0) return 0;
    const double top = EthanolMoleFraction(setup_.purity.strength);
    const double stillX = still_.EthanolFraction();
    const double efficiency = std::clamp(setup_.murphreeEfficiency, 0.01, 1.0);
    const std::vector<double> losses = LossMolesPerSecond();
    double lost = 0;
    for (const double loss : losses) lost += loss;
    const double topVapour = vapourMolesPerSecond_ - lost;
    if (topVapour <= 0) return 0;
    // The liquid whose vapour, passed `under` from below, leaves as `y`.
    const auto liquidGiving = [&](double y, const auto& under) {
        if (efficiency >= 1) return equilibrium_.LiquidUnder(y);
        double low = 0, high = equilibrium_.AzeotropeX();
        for (int i = 0; i < 40; ++i) {
            const double middle = (low + high) / 2;
            const double leaves = efficiency * equilibrium_.Boil(middle).vapourEthanol + (1 - efficiency) * under(middle);
            (leaves < y ? low : high) = middle;
        }
        return (low + high) / 2;
    };
    const auto feasible = [&](double share) {  // share = D / V at the top
        const double distillate = share * topVapour;
        double vapour = topVapour;
        double liquid = topVapour - distillate;
        double y = top;
        for (std::size_t i = 0; i < stages_.size(); ++i) {
            liquid += losses[i];
            const double vapourUnder = vapour + losses[i];
            const auto under = [&](double x) { return (liquid * x + distillate * top) / vapourUnder; };
            y = under(liquidGiving(y, under));
            vapour = vapourUnder;
        }
        return equilibrium_.LiquidUnder(y) <= stillX;
    };
    if (!feasible(0)) return 0;
    double low = 0, high = 1;
    for (int i = 0; i < 24; ++i) {
        const double middle = (low + high) / 2;
        (feasible(middle) ? low : high) = middle;
    }
    return low * topVapour * 3600 / MolesPerMl(top);
}

void ColumnModel::SetValve(bool open, ModelTime at) {
    if (open) {
        if (!openedAt_) openedAt_ = at;
        return;
    }
    if (!openedAt_) return;
    const double openMs = std::chrono::duration<double, std::milli>(std::max(at - *openedAt_, ModelTime(0))).count();
    openedAt_.reset();
    ValvePulses& valve = truth_.valve;
    ++valve.pulses;
    valve.openMs += openMs;
    if (truth_.head.Moles() <= 0) {
        ++valve.dryPulses;
        valve.dryOpenMs += openMs;
        return;
    }
    Collect(setup_.valve.Volume(openMs));
}

// The pulse takes what the head holds, as far as it goes, into the jar under the valve,
// and the portion is judged.
void ColumnModel::Collect(double millilitres) {
    Composition& head = truth_.head;
    const double moles = millilitres * MolesPerMl(head.EthanolFraction());
    const Composition portion = head.Scaled(std::min(1.0, moles / head.Moles()));
    head -= portion;
    if (truth_.jars.empty()) StartJar(kOnlyJarName);
    truth_.jars.back().blend += portion;
    if (!takingOffSince_ && truth_.jars.back().name != kHeadsJarName) takingOffSince_ = truth_.time;
    Fractions& collected = truth_.collected;
    if (setup_.purity.Clean(portion)) {
        truth_.jars.back().clean += portion;
        collected.body += portion;
        bodyBegan_ = true;
        truth_.bodyEndedAt = truth_.time;
    } else {
        (bodyBegan_ ? collected.tails : collected.heads) += portion;
    }
}

void ColumnModel::UpdateTemperatures(double seconds) {
    const bool vapour = VapourAtTheTop();
    for (std::size_t i = 0; i < stages_.size(); ++i) {
        truth_.stageCelsius[i] = vapour ? equilibrium_.Boil(stages_[i].EthanolFraction()).celsius : kRoomCelsius;
    }
    Temperatures& t = truth_.temperatures;
    const std::size_t sensorStage =
        static_cast<std::size_t>(std::clamp(setup_.packingSensorStage, 1, static_cast<int>(stages_.size()))) - 1;
    t.packing = vapour ? Approach(t.packing, truth_.stageCelsius[sensorStage], seconds, kSensorLag)
                       : Approach(t.packing, kRoomCelsius, seconds, kPackingCooling);
    double dephlegmator = kCoolingInletCelsius;
    if (vapour) {
        const double waterGramsPerSecond = CoolingLitresPerMinute() * 1000 / 60;
        const double watts = topVapourMolesPerSecond_ * VaporisationJoulesPerMole(stages_.front().EthanolFraction());
        dephlegmator = std::min(kCoolingInletCelsius + watts / (waterGramsPerSecond * kWaterHeatJoulesPerGramKelvin),
                                truth_.stageCelsius.front());
    }
    t.dephlegmator = Approach(t.dephlegmator, dephlegmator, seconds, kDephlegmatorLag);
}

// Heads until the head's liquid is first clean, body from then on, tails once the
// column cannot make it clean even at total reflux or the fusel oils have reached the top.
void ColumnModel::UpdatePhase() {
    Phase& phase = truth_.phase;
    if (phase == Phase::kWarmUp && boilingSince_) phase = Phase::kStabilising;
    if (phase == Phase::kStabilising && VapourAtTheTop()) phase = Phase::kHeads;
    if (phase == Phase::kHeads && setup_.purity.Clean(truth_.head)) phase = Phase::kBody;
    const bool spent = Boiling() && truth_.separableMlPerHour == 0;
    const Congener fusel = Congener::kIsoamylAlcohol;
    const bool fuselAtTheTop = truth_.head.Moles() > 0 &&
                               truth_.head.MgPerLitre(fusel) >= setup_.purity.mgPerLitre[Index(fusel)];
    if ((phase == Phase::kHeads && spent) || (phase == Phase::kBody && (spent || fuselAtTheTop))) phase = Phase::kTails;
}

Temperatures ColumnModel::SensorReadings() {
    std::normal_distribution<double> noise(0, kSensorNoiseCelsius);
    const Temperatures& t = truth_.temperatures;
    return {Ds18b20Celsius(t.dephlegmator + noise(random_)), Ds18b20Celsius(t.packing + noise(random_)),
            Ds18b20Celsius(t.still + noise(random_))};
}

const char* PhaseName(Phase phase) {
    switch (phase) {
    case Phase::kWarmUp: return "прогрев";
    case Phase::kStabilising: return "стабилизация";
    case Phase::kHeads: return "головы";
    case Phase::kBody: return "тело";
    case Phase::kTails: return "хвосты";
    }
    return "";
}

}  // namespace otbor::column
