#include "app/threshold_from_column.h"

#include "controller/commands.h"

namespace otbor {

ThresholdFromColumn ThresholdFromLastBoundary(const std::optional<SensorReport>& last,
                                              const std::string& packingAverage) {
    if (!last) {
        return {std::nullopt, QStringLiteral("Порог насадки берётся из её средней температуры за "
                                             "цикл: после запуска ещё не кончился ни один цикл")};
    }
    const std::optional<int> position =
        last->packingReadings > 0 ? PackingThresholdPositionOf(packingAverage) : std::nullopt;
    if (!position) {
        return {std::nullopt, QStringLiteral("В последнем цикле нет верного показания датчика "
                                             "насадки: порог не из чего взять")};
    }
    return {position, QString::fromStdString("Порог насадки станет " +
                                              SetpointText(kPackingThresholdSpinner, *position) +
                                              " °C: средняя температура насадки за последний "
                                              "цикл — " + packingAverage + " °C")};
}

}  // namespace otbor
