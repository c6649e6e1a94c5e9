#include <QApplication>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <variant>

#include "app/command_line.h"
#include "app/display.h"
#include "app/session.h"
#include "storage/data_directory.h"
#include "window/program_icon.h"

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

    const auto& options = std::get<otbor::Options>(parsed);
    if (const auto problem = otbor::CreateDataDirectory(options.directory)) {
        std::fprintf(stderr, "otbor: %s\n", problem->c_str());
        return 1;
    }

    if (!otbor::HasDisplay()) {
        std::fputs("otbor: нет графического дисплея: окну негде открыться (не заданы DISPLAY и "
                   "WAYLAND_DISPLAY)\n",
                   stderr);
        return 1;
    }
    QApplication application(argc, argv);
    otbor::SetProgramIdentity(QStringLiteral("otbor"));
    otbor::Session session(options, programStart);
    session.Start();
    return QApplication::exec();
}
