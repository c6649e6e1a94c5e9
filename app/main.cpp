#include <QApplication>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <variant>

#include "app/command_line.h"
#include "app/crash_guard.h"
#include "common/descriptor_limit.h"
#include "common/directory_lock.h"
#include "common/display.h"
#include "common/standard_descriptors.h"
#include "common/termination_signals.h"
#include "app/session.h"
#include "app/valve_reports.h"
#include "storage/data_directory.h"
#include "common/program_icon.h"

// Every refusal comes before the program touches a file or the valve: too few descriptors,
// a second program in the same directory, a display that cannot be reached, a port that
// cannot be opened.
int main(int argc, char* argv[]) {
    if (!otbor::OpenMissingStandardDescriptors()) return 1;
    if (const auto refusal = otbor::DescriptorLimitRefusal(otbor::kOtborDescriptors)) {
        return otbor::PrintEarlyExit({"otbor: " + *refusal + "\n", 1});
    }
    otbor::CatchTerminationSignals("otbor");
    const auto programStart = std::chrono::steady_clock::now();

    const auto parsed = otbor::ParseCommandLine(otbor::ArgumentsOf(argc, argv));
    if (const auto* exit = std::get_if<otbor::EarlyExit>(&parsed)) return otbor::PrintEarlyExit(*exit);
    const auto& options = std::get<otbor::Options>(parsed);

    if (!otbor::HasDisplay()) {
        std::fputs("otbor: нет графического дисплея: окну негде открыться (не заданы DISPLAY и "
                   "WAYLAND_DISPLAY)\n",
                   stderr);
        return 1;
    }
    if (const auto problem = otbor::CreateDataDirectory(options.directory)) {
        return otbor::PrintEarlyExit({"otbor: " + *problem + "\n", 1});
    }
    const otbor::DirectoryLock lock(options.directory);
    if (lock.HeldByAnother()) return otbor::PrintEarlyExit({"otbor: " + lock.Problem() + "\n", 1});
    // A directory that cannot be locked (a file system without flock) still runs.
    if (!lock.Held()) std::fprintf(stderr, "otbor: %s\n", lock.Problem().c_str());

    auto valve = otbor::OpenValveOutput(options.port, programStart);
    if (const auto refusal = otbor::PortRefusal(options, *valve)) return otbor::PrintEarlyExit(*refusal);
    auto heater = otbor::OpenHeaterOutput(options.heater, options.port, *valve, programStart);
    if (const auto refusal = otbor::HeaterRefusal(options, heater.get())) {
        return otbor::PrintEarlyExit(*refusal);
    }
    // From here on a SIGKILL, a crash or a hang still closes the valve and stops the
    // heater; every return from main below is an orderly end that dismisses the guard.
    otbor::OutputGuard guard({.program = otbor::GuardProgramBesideThisOne(),
                              .portSpecs = otbor::GuardedPortSpecs(options, *valve),
                              .origin = programStart,
                              .dataDirectory = std::filesystem::absolute(options.directory),
                              .silenceLimit = otbor::Session::kSilenceLimit});
    // Asked to end before the state is loaded: the outputs were written closed and off
    // when they opened, nothing has opened them since and no file has been touched, so the program
    // ends as if it had never run. From the session on, the signal takes the way of a close.
    if (otbor::TerminationSignalPending()) return 0;
    const auto application = otbor::ConnectApplication(argc, argv, "otbor");
    otbor::SetProgramIdentity(QStringLiteral("otbor"));
    if (otbor::TerminationSignalPending()) return 0;

    otbor::Session session(options, std::move(valve), std::move(heater));
    otbor::GuardHeartbeat heartbeat(guard, session.Problems());
    QObject::connect(&session, &otbor::Session::PeriodBegins, &heartbeat, &otbor::GuardHeartbeat::AtPeriod);
    QObject::connect(&session, &otbor::Session::OutputsShut, &heartbeat, &otbor::GuardHeartbeat::AtRest);
    session.Start();
    const int status = QApplication::exec();
    return status != 0 ? status : session.ExitStatus();
}
