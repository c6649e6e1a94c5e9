#include "column/column_model.h"

#include <algorithm>
#include <cmath>

#include "column/ds18b20.h"
#include "column/ethanol_water.h"

namespace otbor::column {
namespace {

using Seconds = std::chrono::duration<double>;

// Physical constants.
constexpr double kWaterHeatJoulesPerGramKelvin = 4.186;  // specific heat of water
// A 40 % wash's specific heat, J/(g·K): between water's 4.19 and ethanol's 2.44,
// about 3.9 (Perry's, heat capacities of ethanol–water solutions).
constexpr double kChargeHeatJoulesPerGramKelvin = 3.9;
constexpr double kChargeGramsPerMl = 0.95;  // a 40 % wash (alcoholometric tables: 0.948)
// Heat of vaporisation of the azeotrope, J/g: 95.6 % ethanol at 841 J/g and 4.4 %
// water at 2257 J/g (CRC Handbook, enthalpies of vaporisation at the boiling point).
constexpr double kVapourJoulesPerGram = 0.956 * 841 + 0.044 * 2257;
constexpr double kDistillateGramsPerMl = 0.81;  // the azeotrope's density at 20 °C
constexpr double kDistillateStrength = 0.96;    // what a column takes off, by volume

// The installation; chosen, not measured.
constexpr double kRoomCelsius = 20;          // the packing before the vapour reaches it
constexpr double kCoolingInletCelsius = 15;  // mains water
// The trickle left when the cooling fails, l/min: too little for the vapour.
constexpr double kFailedCoolingLitresPerMinute = 0.1;
// From the boil until the vapour reaches the dephlegmator and the take-off line fills.
constexpr Seconds kVapourRise{60};
// Heads: the most volatile part of the alcohol, which comes over first (distillers take
// off 3–10 % of the charge's alcohol as heads); while it is there the packing reads low.
constexpr double kHeadsShareOfAlcohol = 0.08;
constexpr double kHeadsDepressionCelsius = 0.4;

// How the column separates. The reflux ratio that holds the azeotrope at the top at a
// 40 % still; a lean still needs more. Chosen so that the column separates about
// 110 ml/h at 1 kW: a little below what the controller takes off at the azeotrope with
// its default setpoints (130 ms per period), so that those setpoints regulate.
constexpr double kRefluxRatioAt40 = 44;
constexpr double kReferenceStrength = 0.40;
// Taking off faster than the column separates warms the packing by this much per
// multiple of the separable rate.
constexpr double kOverloadCelsius = 1.5;
// The lags: the take-off reaches the packing through the liquid held up in it, and the
// packing's metal and liquid follow the new composition, over minutes; the
// dephlegmator's sensor sits in the vapour's way and follows within seconds.
constexpr Seconds kTakeOffSmoothing{30};
constexpr Seconds kPackingLag{45};
constexpr Seconds kDephlegmatorLag{10};
// The tails: once the still is this lean the packing climbs at this rate, whatever the
// take-off, until it reaches the still's temperature.
constexpr double kTailsStrength = 0.12;
constexpr double kTailsCelsiusPerHour = 6;

// What a DS18B20 adds to the truth: a little noise, then its 1/16 °C steps.
constexpr double kSensorNoiseCelsius = 0.02;

// The model's own step: short against every lag above.
constexpr ModelTime kStep = std::chrono::milliseconds(250);

double Hours(ModelTime time) { return std::chrono::duration<double, std::ratio<3600>>(time).count(); }

double Approach(double value, double target, double seconds, Seconds lag) {
    return target + (value - target) * std::exp(-seconds / lag.count());
}

}  // namespace

ColumnModel::ColumnModel(const ColumnSetup& setup, std::uint32_t seed)
    : setup_(setup),
      random_(seed),
      stillAlcoholMl_(setup.chargeLitres * 1000 * setup.chargeStrength),
      stillLiquidMl_(setup.chargeLitres * 1000),
      headsLeftMl_(stillAlcoholMl_ * kHeadsShareOfAlcohol / kDistillateStrength),
      headsMl_(headsLeftMl_) {
    truth_.temperatures = {kCoolingInletCelsius, kRoomCelsius, setup.startStillCelsius};
    truth_.stillStrength = setup.chargeStrength;
    UpdatePhase();
}

void ColumnModel::AdvanceTo(ModelTime time) {
    while (truth_.time < time) {
        const ModelTime step = std::min(kStep, time - truth_.time);
        truth_.time += step;
        Step(Seconds(step).count());
    }
}

void ColumnModel::Step(double seconds) {
    HeatOrBoil(seconds);
    takeOffMlPerHour_ *= std::exp(-seconds / kTakeOffSmoothing.count());
    truth_.separableMlPerHour = SeparableMlPerHour();
    Temperatures& t = truth_.temperatures;
    t.packing = Approach(t.packing, PackingTarget(), seconds, kPackingLag);
    t.dephlegmator = Approach(t.dephlegmator, DephlegmatorTarget(), seconds, kDephlegmatorLag);
    if (!tailsSince_ && truth_.stillStrength < kTailsStrength) tailsSince_ = truth_.time;
    UpdatePhase();
}

// Below its boiling point the charge takes all the heating; at the boil the still sits
// at the boiling point of what is left in it.
void ColumnModel::HeatOrBoil(double seconds) {
    const double boilingPoint = BoilingPoint(truth_.stillStrength);
    double& still = truth_.temperatures.still;
    if (!boilingSince_) {
        const double joulesPerKelvin = stillLiquidMl_ * kChargeGramsPerMl * kChargeHeatJoulesPerGramKelvin;
        still += setup_.heatingWatts * seconds / joulesPerKelvin;
        if (still < boilingPoint) return;
        boilingSince_ = truth_.time;
    }
    still = boilingPoint;
}

bool ColumnModel::VapourAtTheTop() const {
    return boilingSince_ && truth_.time - *boilingSince_ >= std::chrono::duration_cast<ModelTime>(kVapourRise);
}

// The vapour the heating raises, as distillate, divided by one plus the reflux ratio
// the still's strength asks for.
double ColumnModel::SeparableMlPerHour() const {
    if (!boilingSince_) return 0;
    const double vapourMlPerHour = setup_.heatingWatts / kVapourJoulesPerGram / kDistillateGramsPerMl * 3600;
    const double strength = std::max(truth_.stillStrength, 0.01);
    const double refluxRatio = kRefluxRatioAt40 * std::sqrt(kReferenceStrength / strength);
    return vapourMlPerHour / (1 + refluxRatio);
}

double ColumnModel::PackingTarget() const {
    if (!boilingSince_) return kRoomCelsius;
    double target = kAzeotropeCelsius - kHeadsDepressionCelsius * headsLeftMl_ / headsMl_;
    const double separable = truth_.separableMlPerHour;
    if (takeOffMlPerHour_ > separable) {
        target += kOverloadCelsius * (takeOffMlPerHour_ - separable) / std::max(separable, 1.0);
    }
    if (tailsSince_) target += kTailsCelsiusPerHour * Hours(truth_.time - *tailsSince_);
    return std::min(target, truth_.temperatures.still);
}

double ColumnModel::CoolingLitresPerMinute() const {
    const std::optional<CoolingFailure>& failure = setup_.coolingFailure;
    if (failure && truth_.time >= failure->from && truth_.time < failure->from + failure->lasting) {
        return kFailedCoolingLitresPerMinute;
    }
    return setup_.coolingLitresPerMinute;
}

// The water warms by the heat it takes from the vapour. When it would have to leave
// hotter than the vapour itself, it cannot condense it all: the vapour passes the
// dephlegmator and its sensor reads the vapour's temperature.
double ColumnModel::DephlegmatorTarget() const {
    if (!VapourAtTheTop()) return kCoolingInletCelsius;
    const double waterGramsPerSecond = CoolingLitresPerMinute() * 1000 / 60;
    const double outlet =
        kCoolingInletCelsius + setup_.heatingWatts / (waterGramsPerSecond * kWaterHeatJoulesPerGramKelvin);
    return std::min(outlet, truth_.temperatures.packing);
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
    if (!VapourAtTheTop()) {
        ++valve.dryPulses;
        valve.dryOpenMs += openMs;
        return;
    }
    Collect(setup_.valve.Volume(openMs));
}

// Heads first, then body until the tails set in. Whatever is taken off carries the
// column's strength out of the still.
void ColumnModel::Collect(double millilitres) {
    Fractions& collected = truth_.collected;
    const double heads = std::min(millilitres, headsLeftMl_);
    headsLeftMl_ -= heads;
    collected.heads += heads;
    (tailsSince_ ? collected.tails : collected.body) += millilitres - heads;
    const double alcohol = std::min(millilitres * kDistillateStrength, stillAlcoholMl_);
    stillAlcoholMl_ -= alcohol;
    stillLiquidMl_ = std::max(stillLiquidMl_ - millilitres, 1.0);
    truth_.stillStrength = stillAlcoholMl_ / stillLiquidMl_;
    takeOffMlPerHour_ += millilitres * 3600 / kTakeOffSmoothing.count();
}

void ColumnModel::UpdatePhase() {
    if (!boilingSince_) {
        truth_.phase = Phase::kWarmUp;
    } else if (!VapourAtTheTop()) {
        truth_.phase = Phase::kStabilising;
    } else if (tailsSince_) {
        truth_.phase = Phase::kTails;
    } else {
        truth_.phase = headsLeftMl_ > 0 ? Phase::kHeads : Phase::kBody;
    }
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
