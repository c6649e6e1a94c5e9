#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <variant>

#include "common/standard_descriptors.h"
#include "devices/system_error_text.h"
#include "logger/system_logger_clock.h"
#include "sim/command_line.h"
#include "sim/iio_barometer_tree.h"
#include "sim/run_simulation.h"
#include "sim/w1_sensor_tree.h"

namespace {

using namespace otbor;

std::string StartLine(const sim::SimulationSettings& settings) {
    return std::string("otbor-sim: сценарий ") + settings.scenario->name + "; датчики в " +
           settings.w1Directory.string() + ": дефлегматор " + sim::SensorId(column::Sensor::kDephlegmator) +
           ", насадка " + sim::SensorId(column::Sensor::kPacking) + ", куб " +
           sim::SensorId(column::Sensor::kStill) + "; клапан по " + settings.valveTrace.string() +
           (settings.iioDirectory ? std::string("; барометр ") + sim::kBarometerName + " в " + settings.iioDirectory->string()
                                  : std::string()) +
           (settings.heaterTrace ? "; нагрев по " + settings.heaterTrace->string() : std::string()) + "\n";
}

}  // namespace

int main(int argc, char* argv[]) {
    if (!OpenMissingStandardDescriptors()) return 1;
    const auto parsed = sim::ParseCommandLine(ArgumentsOf(argc, argv));
    if (const auto* exit = std::get_if<EarlyExit>(&parsed)) return PrintEarlyExit(*exit);
    const sim::SimulationSettings& settings = std::get<sim::SimulationSettings>(parsed);
    // First, so that SIGTERM and SIGINT end the run between two steps, never inside one.
    logger::SystemLoggerClock clock;
    std::signal(SIGPIPE, SIG_IGN);
    std::fputs(StartLine(settings).c_str(), stderr);
    try {
        sim::RunSimulation(settings, clock, stdout);
    } catch (const std::filesystem::filesystem_error& error) {
        std::fprintf(stderr, "otbor-sim: не удалось записать %s: %s\n", error.path1().c_str(),
                     SystemErrorText(error.code().value()).c_str());
        return 1;
    }
    return 0;
}
