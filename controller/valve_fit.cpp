#include "controller/valve_fit.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <set>

#include "controller/text_forms.h"

namespace otbor {
namespace {

constexpr int kFewestPoints = 3;

// Seven significant digits, with an exponent where the figure needs one, and infinity
// as "∞": a figure named in a refusal may lie far beyond what a read-out shows.
std::string FigureText(double value) {
    if (std::isinf(value)) return value > 0 ? "∞" : "-∞";
    char text[32];
    const auto end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 7).ptr;
    return std::string(text, end);
}

std::string PointText(const MeasuredPoint& point) {
    return std::to_string(point.openMs) + ":" + FigureText(point.millilitres) + ":" +
           std::to_string(point.pulses);
}

std::string PercentText(double fraction) { return RoundedText(fraction * 100, 1) + " %"; }

// The straight line volume = slope × open time + intercept through the points.
struct Line {
    double slope = 0;
    double intercept = 0;
};

Line LeastSquares(const std::vector<MeasuredPoint>& points) {
    double meanX = 0;
    double meanY = 0;
    for (const MeasuredPoint& point : points) {
        meanX += point.openMs;
        meanY += point.MillilitresPerPulse();
    }
    meanX /= static_cast<double>(points.size());
    meanY /= static_cast<double>(points.size());
    double sxx = 0;
    double sxy = 0;
    for (const MeasuredPoint& point : points) {
        sxx += (point.openMs - meanX) * (point.openMs - meanX);
        sxy += (point.openMs - meanX) * (point.MillilitresPerPulse() - meanY);
    }
    const double slope = sxy / sxx;
    return {slope, meanY - slope * meanX};
}

std::optional<std::string> CountProblem(const std::vector<MeasuredPoint>& points) {
    if (points.size() < kFewestPoints) {
        return "нужно не меньше трёх измерений, а дано " + std::to_string(points.size());
    }
    if (points.size() > kMostPoints) {
        return "нужно не больше " + std::to_string(kMostPoints) + " измерений, а дано " +
               std::to_string(points.size());
    }
    std::set<int> openTimes;
    for (const MeasuredPoint& point : points) openTimes.insert(point.openMs);
    if (openTimes.size() < 2) {
        return "все измерения при одном времени открытия (" + std::to_string(*openTimes.begin()) +
               " мс): нужны хотя бы два разных, например 150 и 600 мс";
    }
    return std::nullopt;
}

// Volumes near the largest a double holds overflow the sums of the fit.
std::string UncomputableText() {
    return "по измерениям расход не вычисляется: объёмы слишком велики для расчёта — "
           "проверьте числа";
}

std::optional<std::string> LineProblem(const ValveFlow& flow) {
    if (std::isnan(flow.millilitresPerMs)) return UncomputableText();
    if (!(flow.millilitresPerMs > 0)) {
        return "по измерениям объём не растёт с временем открытия: такого клапана не бывает, "
               "проверьте числа";
    }
    if (const auto problem = FlowRangeProblem(flow.millilitresPerMs)) {
        return *problem + ": не литры ли записаны вместо миллилитров, верно ли число импульсов?";
    }
    if (!std::isfinite(flow.deadTimeMs)) return UncomputableText();
    if (flow.deadTimeMs < 0) {
        return "мёртвое время вышло отрицательным (" + RoundedText(flow.deadTimeMs, 1) +
               " мс): клапан не может отдавать больше, чем открыт, — проверьте числа";
    }
    // A dead time of the longest open time or more cannot come out: it lies below the
    // points' mean open time when the flow is positive and every volume too.
    return std::nullopt;
}

std::optional<std::string> PlausibilityProblem(const ValveFlow& flow) {
    const double ratio = flow.millilitresPerMs / kStandardMillilitresPerMs;
    if (ratio >= 1 / kPlausibleFlowFactor && ratio <= kPlausibleFlowFactor) return std::nullopt;
    return "расход " + RoundedText(flow.millilitresPerMs, 7) + " мл/мс — это " +
           RoundedText(ratio, 3) +
           " от стандартного (0.146 мл за 150 мс), больше чем в 10 раз: не литры ли записаны "
           "вместо миллилитров, верно ли число импульсов?";
}

}  // namespace

std::optional<std::string> FlowRangeProblem(double millilitresPerMs) {
    if (millilitresPerMs >= kLeastMillilitresPerMs && millilitresPerMs <= kMostMillilitresPerMs) {
        return std::nullopt;
    }
    return "расход " + FigureText(millilitresPerMs) +
           " мл/мс вне того, что может дать клапан: от 0.000001 до 1 мл/мс";
}

std::optional<std::string> MeasuredPointProblem(const MeasuredPoint& point) {
    if (point.openMs < 1 || point.openMs > kLongestOpenMs) {
        return "время открытия " + std::to_string(point.openMs) + " мс вне 1…" +
               std::to_string(kLongestOpenMs) + " мс";
    }
    const std::string volume = "объём " + FigureText(point.millilitres) + " мл";
    if (std::isinf(point.millilitres)) return volume + " не измерить";
    if (!(point.millilitres > 0)) return volume + " не больше нуля";
    if (point.pulses < 1 || point.pulses > kMostPulses) {
        return "число импульсов " + std::to_string(point.pulses) + " вне 1…" +
               std::to_string(kMostPulses);
    }
    return std::nullopt;
}

double PointDeviation(const ValveFlow& flow, const MeasuredPoint& point) {
    const double fitted = flow.VolumeOfPulse(point.openMs);
    return (point.MillilitresPerPulse() - fitted) / fitted;
}

std::variant<ValveFlow, FitRefusal> FitValve(const std::vector<MeasuredPoint>& points, bool force) {
    for (const MeasuredPoint& point : points) {
        if (const auto problem = MeasuredPointProblem(point)) {
            return FitRefusal{"измерение " + PointText(point) + ": " + *problem};
        }
    }
    if (const auto problem = CountProblem(points)) return FitRefusal{*problem};

    const Line line = LeastSquares(points);
    const ValveFlow flow{line.slope, line.slope > 0 ? -line.intercept / line.slope : 0};
    if (const auto problem = LineProblem(flow)) return FitRefusal{*problem};

    // The point furthest off is the one named: most likely the one mistyped.
    const MeasuredPoint* furthest = nullptr;
    for (const MeasuredPoint& point : points) {
        if (flow.VolumeOfPulse(point.openMs) <= 0) {
            return FitRefusal{"измерение " + PointText(point) +
                              " не ложится на прямую: по ней при этом времени открытия клапан "
                              "ещё ничего не отдаёт"};
        }
        if (!furthest ||
            std::abs(PointDeviation(flow, point)) > std::abs(PointDeviation(flow, *furthest))) {
            furthest = &point;
        }
    }
    const double deviation = PointDeviation(flow, *furthest);
    if (std::abs(deviation) > kLargestDeviation) {
        return FitRefusal{"измерение " + PointText(*furthest) + " отклоняется от прямой на " +
                          PercentText(deviation) + ", больше чем на 10 %: проверьте его"};
    }

    if (!force) {
        if (const auto problem = PlausibilityProblem(flow)) return FitRefusal{*problem, true};
    }
    return flow;
}

}  // namespace otbor
