#include <QApplication>

#include <cstdio>
#include <variant>

#include "common/descriptor_limit.h"
#include "common/display.h"
#include "report/report_command_line.h"
#include "report/report_files.h"
#include "report/report_window.h"
#include "common/program_icon.h"
#include "common/standard_descriptors.h"
#include "common/termination_signals.h"

int main(int argc, char* argv[]) {
    if (!otbor::OpenMissingStandardDescriptors()) return 1;
    if (const auto refusal = otbor::DescriptorLimitRefusal(otbor::kReportDescriptors)) {
        return otbor::PrintEarlyExit({"otbor-report: " + *refusal + "\n", 1});
    }
    const auto parsed = otbor::ParseReportCommandLine(otbor::ArgumentsOf(argc, argv));
    if (const auto* exit = std::get_if<otbor::EarlyExit>(&parsed)) return otbor::PrintEarlyExit(*exit);
    const auto& options = std::get<otbor::ReportOptions>(parsed);

    if (!otbor::HasDisplay()) {
        if (!options.WritesFiles()) {
            std::fputs("otbor-report: нет графического дисплея: окну негде открыться (не заданы "
                       "DISPLAY и WAYLAND_DISPLAY); файлы пишут --csv и --chart\n",
                       stderr);
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", "offscreen");  // files need no screen
    }
    const auto application = otbor::ConnectApplication(argc, argv, "otbor-report");
    otbor::SetProgramIdentity(QStringLiteral("otbor-report"));
    if (options.WritesFiles()) return otbor::WriteReportFiles(options);

    // A logout or a kill ends the window as its closing does, with status 0. The files
    // above are written before it, so that a kill ends their writing at once.
    otbor::CatchTerminationSignals("otbor-report");
    otbor::TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &otbor::TerminationSignals::received, qApp, &QApplication::quit);
    otbor::ReportWindow window(options);
    window.show();
    return QApplication::exec();
}
