#include "column/scenarios.h"

#include "column/named.h"

namespace otbor::column {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

// Once the take-off has settled: a few minutes after the column takes off, or with a run
// program into its body's jar, however long the operator took to give the heating.
ColumnSetup CoolingFailing() {
    ColumnSetup setup;
    setup.coolingFailure = CoolingFailure{minutes(5), minutes(3), true};
    return setup;
}

// An ordinary change of the weather over a run: 20 hPa within the run's first six hours,
// as much as the whole default tolerance on the packing's boiling point.
ColumnSetup Weather(double hPa) {
    ColumnSetup setup;
    setup.weather = PressureDrift{hPa, std::chrono::hours(6)};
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
        {"cooling-failure",
         "как normal, но через 5 минут после того, как\n"
         "дистиллят потёк в банку (с программой прогона — в\n"
         "банку «тело»), на три минуты пропадает вода\n"
         "дефлегматора",
         CoolingFailing(), SensorGlitches{}},
        {"sensor-glitches",
         "как normal, но датчики сбоят: 85.000 после включения,\n"
         "ошибки CRC, датчик насадки пропадает на 12-й минуте,\n"
         "дефлегматора — на 25-й",
         ColumnSetup{}, Glitches()},
        {"pressure-falling", "как normal, но давление за шесть часов падает\nна 20 гПа: насадка кипит всё ниже",
         Weather(-20), SensorGlitches{}},
        {"pressure-rising", "как normal, но давление за шесть часов растёт\nна 20 гПа: насадка кипит всё выше",
         Weather(20), SensorGlitches{}},
    };
    return scenarios;
}

const Scenario* FindScenario(std::string_view name) { return FindNamed(Scenarios(), name); }

}  // namespace otbor::column
