#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <variant>

#include "common/descriptor_limit.h"
#include "common/standard_descriptors.h"
#include "controller/flow_file.h"
#include "controller/pressure_file.h"
#include "controller/text_forms.h"
#include "devices/gpio_line.h"
#include "logger/command_line.h"
#include "logger/operator_reports.h"
#include "logger/run_flow_meter.h"
#include "logger/run_logger.h"
#include "logger/sensor_listing.h"
#include "logger/start_problem.h"
#include "logger/system_logger_clock.h"
#include "logger/w1_devices.h"

namespace {

using namespace otbor::logger;

void Say(const std::string& line) { std::fputs((line + "\n").c_str(), stderr); }

int ListSensors(const LoggerCommand& command) {
    W1Devices devices(command.w1Directory);
    const SensorList found = devices.Sensors();
    if (found.errorNumber == 0) std::fputs(SensorListing(devices, found.ids).c_str(), stdout);
    std::fputs(BarometerListing(IioDevices(command.iioDirectory).Barometers()).c_str(), stdout);
    if (found.errorNumber == 0) return 0;
    Say("otbor-logger: " + W1DirectoryProblem(devices, found.errorNumber));
    return 1;
}

// The barometer named, or the first one found; a named one that is not there keeps
// the logger from starting, as a missing probe does.
std::variant<std::optional<Barometer>, std::string> ChosenBarometer(const LoggerCommand& command) {
    const IioDevices devices(command.iioDirectory);
    if (command.barometer.empty()) {
        const std::vector<Barometer> found = devices.Barometers();
        if (found.empty()) return std::optional<Barometer>();
        return std::optional<Barometer>(found.front());
    }
    auto named = devices.Find(command.barometer);
    if (auto* problem = std::get_if<std::string>(&named)) return *problem;
    return std::optional<Barometer>(std::get<Barometer>(named));
}

// "2", "1.5", "0.25": the interval in seconds to the millisecond.
std::string SecondsText(std::chrono::nanoseconds interval) {
    const long long milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(interval).count();
    std::string text = std::to_string(milliseconds / 1000);
    std::string fraction = std::to_string(1000 + milliseconds % 1000).substr(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    return fraction.empty() ? text : text + "." + fraction;
}

std::string StartLine(const LoggerSettings& settings) {
    std::string probes;
    for (const Probe& probe : settings.probes) {
        probes += (probes.empty() ? "" : ", ") + std::string(RoleName(probe.role)) + " " + probe.id;
    }
    const std::string pressure =
        settings.barometer ? "; давление барометра " + settings.barometer->name + " в " +
                                 otbor::PressureFileBeside(settings.sensorFile).string()
                           : "";
    const std::string flow =
        settings.flow ? "; расход воды с " + otbor::GpioLineName(settings.flow->chip, settings.flow->line) +
                            " (" + otbor::NumberText(settings.flow->pulsesPerLitre) + " импульсов на литр) в " +
                            otbor::FlowFileBeside(settings.sensorFile).string()
                      : "";
    return "otbor-logger: " + probes + "; строка каждые " + SecondsText(settings.interval) + " с в " +
           settings.sensorFile.string() + pressure + flow;
}

int Log(const LoggerCommand& command) {
    // First, so that a termination signal from here on waits for the line in progress.
    SystemLoggerClock clock;
    // A reader of stderr that went away must not end the logging, nor a sensor file
    // grown to the file-size limit: that write fails and is told like any other.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    // First, so that a refused line leaves every file as it was.
    const std::optional<FlowSensor>& flow = command.settings.flow;
    std::unique_ptr<otbor::GpioEdges> edges;
    if (flow) {
        auto requested = otbor::RequestGpioEdges(flow->chip, flow->line, "otbor-logger");
        if (const auto* refusal = std::get_if<otbor::GpioLineRefusal>(&requested)) {
            Say("otbor-logger: датчик расхода воды: " + otbor::GpioRefusalText(flow->chip, flow->line, *refusal));
            return 1;
        }
        edges = std::move(std::get<std::unique_ptr<otbor::GpioEdges>>(requested));
    }
    W1Devices devices(command.w1Directory);
    if (const std::optional<std::string> problem = StartProblem(command.settings, devices)) {
        Say("otbor-logger: " + *problem);
        return 1;
    }
    LoggerSettings settings = command.settings;
    auto barometer = ChosenBarometer(command);
    if (const auto* problem = std::get_if<std::string>(&barometer)) {
        Say("otbor-logger: " + *problem);
        return 1;
    }
    settings.barometer = std::get<std::optional<Barometer>>(barometer);
    Say(StartLine(settings));
    // Its own reports, since it says what it says from its own thread; asked to stop and
    // joined when the lines end.
    std::jthread flowMeter;
    if (edges) {
        flowMeter = std::jthread([&](std::stop_token stop) {
            OperatorReports flowReports(Say);
            RunFlowMeter(*settings.flow, otbor::FlowFileBeside(settings.sensorFile), *edges, clock,
                         flowReports, stop);
        });
    }
    OperatorReports reports(Say);
    RunLogger(settings, devices, clock, reports);
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (!otbor::OpenMissingStandardDescriptors()) return 1;
    if (const auto refusal = otbor::DescriptorLimitRefusal(otbor::kLoggerDescriptors)) {
        Say("otbor-logger: " + *refusal);
        return 1;
    }
    const auto parsed = ParseCommandLine(otbor::ArgumentsOf(argc, argv));
    if (const auto* exit = std::get_if<otbor::EarlyExit>(&parsed)) return otbor::PrintEarlyExit(*exit);
    const LoggerCommand& command = std::get<LoggerCommand>(parsed);
    return command.list ? ListSensors(command) : Log(command);
}
