#include <csignal>
#include <cstdio>
#include <string>
#include <variant>

#include "logger/command_line.h"
#include "logger/operator_reports.h"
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
    if (found.errorNumber != 0) {
        Say("otbor-logger: " + W1DirectoryProblem(devices, found.errorNumber));
        return 1;
    }
    std::fputs(SensorListing(devices, found.ids).c_str(), stdout);
    return 0;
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
    return "otbor-logger: " + probes + "; строка каждые " + SecondsText(settings.interval) + " с в " +
           settings.sensorFile.string();
}

int Log(const LoggerCommand& command) {
    // First, so that a termination signal from here on waits for the line in progress.
    SystemLoggerClock clock;
    // A reader of stderr that went away must not end the logging, nor a sensor file
    // grown to the file-size limit: that write fails and is told like any other.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    W1Devices devices(command.w1Directory);
    if (const std::optional<std::string> problem = StartProblem(command.settings, devices)) {
        Say("otbor-logger: " + *problem);
        return 1;
    }
    Say(StartLine(command.settings));
    OperatorReports reports(Say);
    RunLogger(command.settings, devices, clock, reports);
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    const auto parsed = ParseCommandLine(otbor::ArgumentsOf(argc, argv));
    if (const auto* exit = std::get_if<otbor::EarlyExit>(&parsed)) return otbor::PrintEarlyExit(*exit);
    const LoggerCommand& command = std::get<LoggerCommand>(parsed);
    return command.list ? ListSensors(command) : Log(command);
}
