#include <QApplication>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <variant>

#include "app/command_line.h"
#include "common/directory_lock.h"
#include "common/display.h"
#include "app/session.h"
#include "app/valve_reports.h"
#include "storage/data_directory.h"
#include "common/program_icon.h"

// Every refusal comes before the program touches a file or the valve: a second program
// in the same directory, a display that cannot be reached, a port that cannot be opened.
int main(int argc, char* argv[]) {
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
    const auto application = otbor::ConnectApplication(argc, argv, "otbor");
    otbor::SetProgramIdentity(QStringLiteral("otbor"));

    otbor::Session session(options, std::move(valve));
    session.Start();
    const int status = QApplication::exec();
    return status != 0 ? status : session.ExitStatus();
}
