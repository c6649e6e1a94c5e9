// The take-off judged on the simulated column: for every variant of the column and two
// seeds, the fixed-rate front (30 minutes at total reflux, heads of a tenth of the
// charge's alcohol at a low rate into a jar of their own, then the body at a fixed rate
// from 0.1 to 1.0 of what the column separates at the body's start, each run whole), and
// placed on it the controller's law at its default setpoints and with its packing
// threshold taken from the column after the stabilisation, as «Запомнить» would: how many
// ml of clean body more or less than the front at the same time, and how many hours sooner
// or later for as much. Then how fast the closed loop runs against real time on one core.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "column/variants.h"
#include "controller/commands.h"
#include "sim/closed_loop_summary.h"

namespace {

using namespace otbor;
using column::ModelTime;
using sim::Hours;

constexpr std::uint32_t kSeeds[] = {1, 2};
constexpr auto kTotalReflux = std::chrono::minutes(30);
constexpr double kLeastSpeedUp = 2000;
constexpr double kMostCharge30lSeconds = 60;

// The operator's way with «Запомнить»: the valve held shut while the column stabilises
// for half an hour after the vapour has reached the top, then at the next boundary the
// packing threshold taken from the cycle's packing average, and the law from then on.
class RememberedThreshold : public sim::TakeOffProgram {
public:
    sim::PeriodDecision Period(const sim::PeriodSeen& seen) override {
        if (!stabilisedAt_ && seen.column.Truth().phase >= column::Phase::kHeads) stabilisedAt_ = seen.start + kTotalReflux;
        if (!remembered_) {
            if (stabilisedAt_ && seen.start >= *stabilisedAt_ && seen.boundary) {
                if (const std::optional<int> position = PackingThresholdPositionOf(seen.state.T[2])) {
                    MoveSpinner(seen.state, kPackingThresholdSpinner, *position);
                    remembered_ = true;
                }
            }
            return {};
        }
        return {seen.lawOpenMs, {}, false};
    }
    bool EndsTheBody() const override { return false; }

private:
    std::optional<ModelTime> stabilisedAt_;
    bool remembered_ = false;
};

double WallSeconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// "+12.3 мл" at equal time; "на 0.84 ч раньше" or "на 3.10 ч позже" for as much body.
std::string MlText(const std::optional<double>& ml) {
    if (!ml) return "вне фронта";
    char text[32];
    std::snprintf(text, sizeof text, "%+.1f мл", *ml);
    return text;
}
std::string HoursText(const std::optional<double>& sooner) {
    if (!sooner) return "вне фронта";
    char text[48];
    std::snprintf(text, sizeof text, "на %.2f ч %s", std::abs(*sooner), *sooner >= 0 ? "раньше" : "позже");
    return text;
}

void PrintLaw(const char* name, const sim::ClosedLoopRun& run, const sim::Front& front) {
    const double body = run.cleanBody.Millilitres();
    const double hours = run.bodyEnd ? Hours(*run.bodyEnd) : 0;
    const sim::FrontPlace place = sim::PlaceOnFront(front, body, hours);
    std::printf("  %-22s %8.1f мл за %6.2f ч; к фронту: за то же время %s, столько же тела %s\n", name, body, hours,
                MlText(place.mlOver).c_str(), HoursText(place.hoursSooner).c_str());
}

void PrintFront(const sim::Front& front) {
    std::printf("  %10s %16s %7s %20s %7s\n", "мл/ч", "тело в банке, мл", "банка", "чистого по порциям", "часов");
    for (const sim::FrontPoint& point : front.points) {
        std::printf("  %10.0f %16.1f %7s %20.1f %7.2f\n", point.mlPerHour, point.body.blend.Millilitres(),
                    point.bodyClean ? "чистая" : "нет", point.cleanBodyMl, point.bodyEnd ? Hours(*point.bodyEnd) : 0.0);
    }
}

}  // namespace

int main() {
    const sim::ControllerSetup defaults;
    bool met = true;
    for (const column::Variant& variant : column::Variants()) {
        column::ColumnSetup setup;
        variant.apply(setup);
        for (const std::uint32_t seed : kSeeds) {
            const auto start = std::chrono::steady_clock::now();
            const sim::ClosedLoopReport report = sim::RunClosedLoopReport(setup, seed, defaults);
            const double reportSeconds = WallSeconds(start);
            RememberedThreshold remember;
            const sim::ClosedLoopRun remembered = sim::RunClosedLoop(setup, seed, defaults, &remember);
            std::printf("Вариант %s, seed %u: %d ступеней, %.1f л, %.0f Вт; колонна разделяет %.0f мл/ч в начале тела\n",
                        variant.name, seed, setup.Stages(), setup.charge.litres, setup.heatingWatts,
                        report.front.separableMlPerHour);
            PrintFront(report.front);
            PrintLaw("закон по умолчанию", report.run, report.front);
            PrintLaw("закон с «Запомнить»", remembered, report.front);
            const double speedUp = Hours(report.run.truth.time) * 3600 / reportSeconds;
            std::printf("  закон и фронт вместе (одно ядро): %.1f с, закон %.1f ч — быстрее настоящего времени в %.0f раз\n\n",
                        reportSeconds, Hours(report.run.truth.time), speedUp);
            if (std::string(variant.name) == "default") met = met && speedUp >= kLeastSpeedUp;
            if (std::string(variant.name) == "charge-30l") met = met && reportSeconds <= kMostCharge30lSeconds;
        }
    }
    std::printf("Цели: колонна по умолчанию не меньше чем в %.0f раз быстрее настоящего времени, charge-30l не дольше %.0f с: %s\n",
                kLeastSpeedUp, kMostCharge30lSeconds, met ? "достигнуты" : "не достигнуты");
    return met ? 0 : 1;
}
