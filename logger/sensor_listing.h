#pragma once

#include <string>
#include <vector>

#include "logger/iio_barometers.h"
#include "logger/sensor_bus.h"

namespace otbor::logger {

// What --list shows: one line per sensor, its id and its reading now or why there is
// none, so that the operator can tell the probes apart by warming one in the hand.
std::string SensorListing(SensorBus& bus, const std::vector<std::string>& ids);

// The barometers, one line each: the part, its folder and its pressure now; nothing
// without one, as the logger then works without.
std::string BarometerListing(const std::vector<Barometer>& barometers);

}  // namespace otbor::logger
