#include "app/threshold_from_column.h"

#include <string>

#include "controller/commands.h"
#include "controller/evaluate_cycle.h"
#include "controller/text_forms.h"

namespace otbor {
namespace {

// The law's open time, as the next boundary would round it, with the packing threshold
// `threshold` set now.
double OpenTimeWithThreshold(const std::string& threshold, const ControlState& state, PressureCorrector pressure,
                             long long nowUtc, std::chrono::milliseconds cycle) {
    ControlState after = state;
    after.T2[2] = threshold;
    pressure.TakeReference(nowUtc, cycle);
    const double shift = pressure.Assess(LenientNumber(threshold), nowUtc, cycle).shift;
    return RoundHalfEven(OpenTime(after, shift), 0);
}

}  // namespace

ThresholdFromColumn ThresholdFromLastBoundary(const std::optional<SensorReport>& last, const ControlState& state,
                                              const PressureCorrector& pressure, long long nowUtc,
                                              std::chrono::milliseconds cycle) {
    if (!last) {
        return {std::nullopt, QStringLiteral("Порог насадки берётся из её средней температуры за "
                                             "цикл: после запуска ещё не кончился ни один цикл")};
    }
    const std::string& average = state.T[2];
    const std::optional<int> position = last->packingReadings > 0 ? PackingThresholdPositionOf(average) : std::nullopt;
    if (!position) {
        return {std::nullopt, QStringLiteral("В последнем цикле нет верного показания датчика "
                                             "насадки: порог не из чего взять")};
    }
    const std::string threshold = SetpointText(kPackingThresholdSpinner, *position);
    const double openTime = OpenTimeWithThreshold(threshold, state, pressure, nowUtc, cycle);
    const std::string valve = openTime > 0 ? "клапан будет открываться на " + NumberText(openTime) + " мс"
                                           : "клапан останется закрытым";
    return {position, QString::fromStdString("Порог насадки станет " + threshold +
                                             " °C: средняя температура насадки за последний цикл — " + average +
                                             " °C; с ним " + valve)};
}

}  // namespace otbor
