#include "column/column_model.h"

#include <algorithm>
#include <cmath>

#include "column/alcohol_strength.h"
#include "column/congeners.h"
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
// What the still loses to the room, W per K above it: a still with some insulation,
// about a tenth of its heating at the boil.
constexpr double kStillLossWattsPerKelvin = 1.5;
// From the boil until the vapour reaches the top and the take-off head starts to fill;
// meanwhile the vapour condenses on the cold packing and runs back.
constexpr Seconds kVapourRise{60};
// The liquid held up: a metre of packing in a 40 mm tube holds about 5 % of its volume
// as liquid while it works, about 60 ml; the take-off head holds 5 ml.
constexpr double kPackingHoldUpMl = 60;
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
Composition Charge(const ColumnSetup& setup) {
    const double x = EthanolMoleFraction(setup.chargeStrength);
    const double moles = setup.chargeLitres * 1000 * MolesPerMl(x);
    Composition charge{moles * x, moles * (1 - x)};
    charge.heads = CongenerMoles(Congener::kHeads, setup.chargeHeadsMgPerLitre, charge.ethanol);
    charge.tails = CongenerMoles(Congener::kTails, setup.chargeTailsMgPerLitre, charge.ethanol);
    return charge;
}

// What leaves a liquid of `liquid` in `vapourMoles` of its vapour. The congeners'
// share is taken as if they left continuously over the step, so that a stage that
// holds little never gives more than it has.
Composition VapourOf(const Composition& liquid, double vapourMoles, const EthanolWater& equilibrium) {
    const double x = liquid.EthanolFraction();
    const double y = equilibrium.Boil(x).vapourEthanol;
    const double k = equilibrium.EthanolK(x);
    const auto congener = [&](Congener which, double moles) {
        return moles * (1 - std::exp(-vapourMoles * k * RelativeVolatility(which, x) / liquid.Moles()));
    };
    return {vapourMoles * y, vapourMoles * (1 - y), congener(Congener::kHeads, liquid.heads),
            congener(Congener::kTails, liquid.tails)};
}

}  // namespace

ColumnModel::ColumnModel(const ColumnSetup& setup, std::uint32_t seed)
    : setup_(setup),
      random_(seed),
      equilibrium_(setup.hPa),
      charged_(Charge(setup)),
      still_(charged_),
      stages_(static_cast<std::size_t>(std::max(setup.stages, 1))),
      stageMoles_(kPackingHoldUpMl / static_cast<double>(stages_.size()) * MolesPerMl(EthanolWater::AzeotropeX())) {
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
    truth_.hPa = hPa;
}

void ColumnModel::Step(double seconds) {
    FollowTheWeather();
    HeatOrCool(seconds);
    if (VapourAtTheTop()) Exchange(seconds);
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
    const double watts = (permitted_ ? setup_.heatingWatts : 0) - kStillLossWattsPerKelvin * (still - kRoomCelsius);
    const double stillMl = still_.Millilitres();
    if (Boiling() && (watts <= 0 || stillMl < kDryStillMl)) StopBoiling();
    if (!Boiling()) {
        const double joulesPerKelvin = still_.ethanol * kEthanolGramsPerMole * kEthanolHeatJoulesPerGramKelvin +
                                       still_.water * kWaterGramsPerMole * kWaterHeatJoulesPerGramKelvin;
        if (joulesPerKelvin > 0) still += watts * seconds / joulesPerKelvin;
        if (still < equilibrium_.Boil(x).celsius || watts <= 0 || stillMl < kDryStillMl + kPackingHoldUpMl) return;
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

// One step of the stages: the vapour of each stage rises into the one above, the top's
// into the condenser; the condensate fills the head and what overflows it runs down as
// reflux through every stage into the still. A stage keeps its hold-up: as much vapour
// and liquid leave it as come in.
void ColumnModel::Exchange(double seconds) {
    if (stages_.front().Moles() == 0) {
        // The packing's liquid, condensed from the first vapour, as the still's.
        for (Composition& stage : stages_) {
            const Composition taken = still_.Scaled(stageMoles_ / still_.Moles());
            stage += taken;
            still_ -= taken;
        }
    }
    const double vapourMoles = vapourMolesPerSecond_ * seconds;
    std::vector<Composition> vapour(stages_.size() + 1);
    for (std::size_t i = 0; i < stages_.size(); ++i) vapour[i] = VapourOf(stages_[i], vapourMoles, equilibrium_);
    vapour.back() = VapourOf(still_, vapourMoles, equilibrium_);
    still_ -= vapour.back();
    for (std::size_t i = 0; i < stages_.size(); ++i) stages_[i] += vapour[i + 1] - vapour[i];

    const Composition condensed = vapour.front().Scaled(CondensedShare());
    truth_.lostVapour += vapour.front() - condensed;
    Composition& head = truth_.head;
    head += condensed;
    const double headMoles = kHeadHoldUpMl * MolesPerMl(head.EthanolFraction());
    Composition reflux = head.Moles() > headMoles ? head.Scaled((head.Moles() - headMoles) / head.Moles()) : Composition{};
    head -= reflux;
    for (Composition& stage : stages_) {
        stage += reflux;
        reflux = stage.Scaled(reflux.Moles() / stage.Moles());
        stage -= reflux;
    }
    still_ += reflux;
}

// The vapour's heat against what the cooling water can take before it leaves as hot as
// the vapour.
double ColumnModel::CondensedShare() const {
    const double vapourWatts = vapourMolesPerSecond_ * VaporisationJoulesPerMole(stages_.front().EthanolFraction());
    if (vapourWatts <= 0) return 1;
    const double waterGramsPerSecond = CoolingLitresPerMinute() * 1000 / 60;
    const double vapourCelsius = equilibrium_.Boil(stages_.front().EthanolFraction()).celsius;
    const double canTake = waterGramsPerSecond * kWaterHeatJoulesPerGramKelvin * (vapourCelsius - kCoolingInletCelsius);
    return std::clamp(canTake / vapourWatts, 0.0, 1.0);
}

double ColumnModel::CoolingLitresPerMinute() const {
    const std::optional<CoolingFailure>& failure = setup_.coolingFailure;
    if (failure && truth_.time >= failure->from && truth_.time < failure->from + failure->lasting) {
        return kFailedCoolingLitresPerMinute;
    }
    return setup_.coolingLitresPerMinute;
}

// The column at a steady take-off D: from the top, whose liquid is just at the strength
// limit, each stage's liquid is in equilibrium with its vapour, and the vapour under it
// follows the reflux line V·y = L·x + D·x_top. D is separable when the still needed under
// the last stage is no richer than the still there is; the largest such D is found by
// halving, from total reflux (none separable when even that needs a richer still).
double ColumnModel::SeparableMlPerHour() const {
    if (!Boiling() || vapourMolesPerSecond_ <= 0) return 0;
    const double top = EthanolMoleFraction(setup_.purity.strength);
    const double stillX = still_.EthanolFraction();
    const auto feasible = [&](double share) {  // share = D / V
        double y = top;
        for (std::size_t i = 0; i <= stages_.size(); ++i) {
            const double x = equilibrium_.LiquidUnder(y);
            y = (1 - share) * x + share * top;
        }
        return equilibrium_.LiquidUnder(y) <= stillX;
    };
    if (!feasible(0)) return 0;
    double low = 0, high = 1;
    for (int i = 0; i < 30; ++i) {
        const double middle = (low + high) / 2;
        (feasible(middle) ? low : high) = middle;
    }
    return low * vapourMolesPerSecond_ * 3600 / MolesPerMl(top);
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

// The pulse takes what the head holds, as far as it goes, and the portion is judged.
void ColumnModel::Collect(double millilitres) {
    Composition& head = truth_.head;
    const double moles = millilitres * MolesPerMl(head.EthanolFraction());
    const Composition portion = head.Scaled(std::min(1.0, moles / head.Moles()));
    head -= portion;
    Fractions& collected = truth_.collected;
    if (setup_.purity.Clean(portion)) {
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
        const double watts = vapourMolesPerSecond_ * VaporisationJoulesPerMole(stages_.front().EthanolFraction());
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
    const bool fuselAtTheTop = truth_.head.Moles() > 0 && truth_.head.TailsMgPerLitre() >= setup_.purity.tailsMgPerLitre;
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
