#include "app/cooling_watch.h"

#include "controller/text_forms.h"

namespace otbor {

std::optional<std::string> CoolingWatch::AtBoundary(const ControlState& state,
                                                    const SensorReport& report) {
    if (report.dephlegmatorReadings == 0) {
        if (++boundariesWithoutReading_ < 2) return std::nullopt;
        return "дефлегматор не виден: два цикла подряд без верного показания его датчика, "
               "охлаждение колонны не контролируется";
    }
    boundariesWithoutReading_ = 0;
    if (LenientNumber(state.T[1]) <= LenientNumber(state.T2[1])) return std::nullopt;
    return "перегрев дефлегматора: среднее за цикл " + state.T[1] + " °C выше порога " +
           state.T2[1] + " °C — проверьте охлаждающую воду (кран, шланг, напор)";
}

}  // namespace otbor
