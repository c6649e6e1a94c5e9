#include "sim/fixed_rate_front.h"

#include <algorithm>

namespace otbor::sim {
namespace {

constexpr auto kTotalReflux = std::chrono::minutes(30);
constexpr double kHeadsShareOfAlcohol = 0.10;
constexpr double kHeadsShareOfSeparable = 0.15;
constexpr double kPeriodHours = 2.5 / 3600;

// The opening of the column's own valve that passes `mlPerHour` a period.
int OpenMsFor(double mlPerHour, const column::ModelValve& valve) {
    if (mlPerHour <= 0) return 0;
    return static_cast<int>(mlPerHour * kPeriodHours / valve.millilitresPerMs + valve.deadTimeMs + 0.5);
}

// Linear between the two points around `at` of a curve sorted by its first coordinate.
std::optional<double> Between(const std::vector<std::pair<double, double>>& curve, double at) {
    for (std::size_t i = 1; i < curve.size(); ++i) {
        const auto [x0, y0] = curve[i - 1];
        const auto [x1, y1] = curve[i];
        if ((at - x0) * (at - x1) <= 0 && x1 != x0) return y0 + (y1 - y0) * (at - x0) / (x1 - x0);
    }
    return std::nullopt;
}

}  // namespace

PeriodDecision FixedRateTakeOff::Begin(Step step, const char* stage) {
    step_ = step;
    return {0, {stage}, false};
}

PeriodDecision FixedRateTakeOff::Period(const PeriodSeen& seen) {
    const column::ColumnTruth& truth = seen.column.Truth();
    const column::ModelValve& valve = seen.column.Setup().valve;
    PeriodDecision decision;
    switch (step_) {
    case Step::kWarmUp:
        if (truth.phase < column::Phase::kHeads) {
            if (seen.start == column::ModelTime(0)) decision.stages = {"Прогрев"};
            return decision;
        }
        stabilisedAt_ = seen.start + kTotalReflux;
        return Begin(Step::kStabilising, "Стабилизация");
    case Step::kStabilising:
        if (seen.start < stabilisedAt_) return decision;
        // A column that cannot make the body's strength even at total reflux has no front.
        if (truth.separableMlPerHour <= 0) return {0, {}, true};
        headsMlPerHour_ = kHeadsShareOfSeparable * truth.separableMlPerHour;
        decision = Begin(Step::kHeads, "Головы");
        break;
    case Step::kHeads:
        if (truth.phase == column::Phase::kTails) return {0, {}, true};
        if (!truth.jars.empty() && truth.jars.back().blend.ethanol >= kHeadsShareOfAlcohol * seen.column.Charged().ethanol) {
            separableAtTheBody_ = truth.separableMlPerHour;
            if (!bodyMlPerHour_) return {0, {}, true};
            decision = Begin(Step::kBody, "Тело");
            decision.openMs = OpenMsFor(*bodyMlPerHour_, valve);
            return decision;
        }
        break;
    case Step::kBody:
        if (truth.phase == column::Phase::kTails) {
            decision = Begin(Step::kDone, "Хвосты");
            decision.ended = true;
            return decision;
        }
        decision.openMs = OpenMsFor(*bodyMlPerHour_, valve);
        return decision;
    case Step::kDone: return {0, {}, true};
    }
    decision.openMs = OpenMsFor(headsMlPerHour_, valve);
    return decision;
}

Front FixedRateFront(const column::ColumnSetup& setup, std::uint32_t seed, const ControllerSetup& controller) {
    Front front;
    FixedRateTakeOff probe(std::nullopt);
    RunClosedLoop(setup, seed, controller, &probe);
    front.separableMlPerHour = probe.SeparableAtTheBody();
    for (int tenths = 1; tenths <= 10 && front.separableMlPerHour > 0; ++tenths) {
        const double mlPerHour = front.separableMlPerHour * tenths / 10;
        FixedRateTakeOff rate(mlPerHour);
        const ClosedLoopRun run = RunClosedLoop(setup, seed, controller, &rate);
        FrontPoint& point = front.points.emplace_back();
        point.mlPerHour = mlPerHour;
        for (const column::Jar& jar : run.truth.jars) {
            if (jar.name == "тело") point.body = jar;
        }
        point.bodyClean = setup.purity.Clean(point.body.blend);
        point.cleanBodyMl = run.cleanBody.Millilitres();
        point.bodyEnd = run.bodyEnd;
    }
    return front;
}

FrontPlace PlaceOnFront(const Front& front, double cleanBodyMl, double hours) {
    std::vector<std::pair<double, double>> byHours, byBody;
    for (const FrontPoint& point : front.points) {
        if (!point.bodyEnd) continue;
        byHours.emplace_back(Hours(*point.bodyEnd), point.cleanBodyMl);
        byBody.emplace_back(point.cleanBodyMl, Hours(*point.bodyEnd));
    }
    std::sort(byHours.begin(), byHours.end());
    std::sort(byBody.begin(), byBody.end());
    FrontPlace place;
    if (const std::optional<double> ml = Between(byHours, hours)) place.mlOver = cleanBodyMl - *ml;
    if (const std::optional<double> frontHours = Between(byBody, cleanBodyMl)) place.hoursSooner = *frontHours - hours;
    return place;
}

}  // namespace otbor::sim
