#include <variant>

#include "calibrate/calibrate_command_line.h"
#include "calibrate/calibration_commands.h"
#include "calibrate/pulse_command.h"

int main(int argc, char* argv[]) {
    const auto request = otbor::ParseCalibrateCommandLine(otbor::ArgumentsOf(argc, argv));
    if (const auto* exit = std::get_if<otbor::EarlyExit>(&request)) return otbor::PrintEarlyExit(*exit);
    if (const auto* fit = std::get_if<otbor::FitRequest>(&request)) {
        return otbor::PrintEarlyExit(otbor::RunFit(*fit));
    }
    if (const auto* show = std::get_if<otbor::ShowRequest>(&request)) {
        return otbor::PrintEarlyExit(otbor::RunShow(*show));
    }
    if (const auto* remove = std::get_if<otbor::RemoveRequest>(&request)) {
        return otbor::PrintEarlyExit(otbor::RunRemove(*remove));
    }
    if (const auto* pulses = std::get_if<otbor::PulseRequest>(&request)) {
        return otbor::RunPulses(*pulses, argc, argv);
    }
    return 1;
}
