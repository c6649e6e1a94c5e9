#include "column/scenarios.h"

#include <algorithm>

namespace otbor::column {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

ColumnSetup CoolingFailing() {
    ColumnSetup setup;
    // In the body, once the take-off has settled.
    setup.coolingFailure = CoolingFailure{minutes(30), minutes(3)};
    return setup;
}

SensorGlitches Glitches() {
    SensorGlitches glitches;
    glitches.powerOnValue = true;
    glitches.damagedShare = 0.02;
    glitches.gaps = {{Sensor::kPacking, minutes(12), seconds(45)}, {Sensor::kDephlegmator, minutes(25), seconds(90)}};
    return glitches;
}

}  // namespace

const std::vector<Scenario>& Scenarios() {
    static const std::vector<Scenario> scenarios = {
        {"normal", "прогрев, стабилизация, головы, тело и хвосты", ColumnSetup{}, SensorGlitches{}},
        {"cooling-failure", "как normal, но на 30-й минуте на три минуты\nпропадает вода дефлегматора",
         CoolingFailing(), SensorGlitches{}},
        {"sensor-glitches",
         "как normal, но датчики сбоят: 85.000 после включения,\n"
         "ошибки CRC, датчик насадки пропадает на 12-й минуте,\n"
         "дефлегматора — на 25-й",
         ColumnSetup{}, Glitches()},
    };
    return scenarios;
}

const Scenario* FindScenario(std::string_view name) {
    const std::vector<Scenario>& all = Scenarios();
    const auto found = std::find_if(all.begin(), all.end(), [name](const Scenario& s) { return s.name == name; });
    return found == all.end() ? nullptr : &*found;
}

}  // namespace otbor::column
