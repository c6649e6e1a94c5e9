#include <QApplication>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <variant>

#include "app/command_line.h"
#include "app/display.h"
#include "app/realtime_priority.h"
#include "app/session.h"

int main(int argc, char* argv[]) {
    const auto programStart = std::chrono::steady_clock::now();

    // Read before the application exists, so that --help works without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const auto parsed = otbor::ParseCommandLine(arguments);
    if (const auto* exit = std::get_if<otbor::EarlyExit>(&parsed)) {
        std::fputs(exit->text.c_str(), exit->status == 0 ? stdout : stderr);
        return exit->status;
    }

    if (!otbor::HasDisplay()) {
        std::fputs("otbor: нет графического дисплея: окну негде открыться (не заданы DISPLAY и "
                   "WAYLAND_DISPLAY)\n",
                   stderr);
        return 1;
    }
    QApplication application(argc, argv);
    const auto& options = std::get<otbor::Options>(parsed);
    otbor::Session session(options, programStart);
    session.Start();
    // Only once the window is up: the start-up computes for a while without blocking.
    if (options.realtime) {
        const otbor::RealtimeOutcome outcome = otbor::RequestRealtimePriority();
        if (outcome.grant == otbor::RealtimeGrant::kRefused) std::fputs(outcome.refusal.c_str(), stderr);
    }
    return QApplication::exec();
}
