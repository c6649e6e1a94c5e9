#include "sim/simulated_sensors.h"

#include <cmath>

#include "column/ds18b20.h"
#include "controller/ds18b20_range.h"

namespace otbor::sim {
namespace {

double Celsius(const column::Temperatures& t, column::Sensor sensor) {
    switch (sensor) {
    case column::Sensor::kDephlegmator: return t.dephlegmator;
    case column::Sensor::kPacking: return t.packing;
    case column::Sensor::kStill: return t.still;
    }
    return 0;
}

// As the kernel shows a DS18B20's value: the raw sixteenths times 1000 / 16, cut.
int KernelMilliCelsius(double celsius) { return static_cast<int>(std::lround(celsius * 16)) * 1000 / 16; }

}  // namespace

SimulatedSensors::SimulatedSensors(const column::SensorGlitches& glitches, std::uint32_t seed)
    : glitches_(glitches), random_(seed) {}

bool SimulatedSensors::Gone(column::Sensor sensor, column::ModelTime now) const {
    for (const column::SensorGap& gap : glitches_.gaps) {
        if (gap.sensor == sensor && now >= gap.from && now < gap.from + gap.lasting) return true;
    }
    return false;
}

std::array<SimulatedSensors::Answer, 3> SimulatedSensors::Convert(column::ModelTime now,
                                                                  const column::Temperatures& readings) {
    std::array<Answer, 3> answers;
    std::bernoulli_distribution damaged(glitches_.damagedShare);
    for (const column::Sensor sensor : column::kSensors) {
        const auto index = static_cast<std::size_t>(sensor);
        if (Gone(sensor, now)) {
            answers[index] = {false, ""};
            poweredUp_[index] = false;
            continue;
        }
        const bool firstSincePowerOn = !poweredUp_[index];
        poweredUp_[index] = true;
        if (glitches_.powerOnValue && firstSincePowerOn) {
            answers[index] = {true, column::W1SlaveText(column::PowerOnScratchpad(), true, kPowerOnMilliCelsius)};
            continue;
        }
        const int milliCelsius = KernelMilliCelsius(Celsius(readings, sensor));
        const bool crcFails = damaged(random_);
        answers[index] = {true, column::W1SlaveText(column::Ds18b20Scratchpad(milliCelsius), !crcFails, milliCelsius)};
    }
    return answers;
}

}  // namespace otbor::sim
