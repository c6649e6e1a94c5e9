#include <QApplication>

#include <cstdio>
#include <variant>

#include "calibrate/calibrate_command_line.h"
#include "calibrate/calibration_commands.h"
#include "calibrate/guide_window.h"
#include "calibrate/pulse_command.h"
#include "common/descriptor_limit.h"
#include "common/display.h"
#include "common/program_icon.h"
#include "common/standard_descriptors.h"
#include "common/termination_signals.h"

int main(int argc, char* argv[]) {
    if (!otbor::OpenMissingStandardDescriptors()) return 1;
    if (const auto refusal = otbor::DescriptorLimitRefusal(otbor::kCalibrateDescriptors)) {
        return otbor::PrintEarlyExit({"otbor-calibrate: " + *refusal + "\n", 1});
    }
    otbor::CatchTerminationSignals("otbor-calibrate");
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
    if (!otbor::HasDisplay()) {
        std::fputs("otbor-calibrate: нет графического дисплея: окну негде открыться (не заданы "
                   "DISPLAY и WAYLAND_DISPLAY); без окна — команды из otbor-calibrate --help\n",
                   stderr);
        return 1;
    }
    const auto application = otbor::ConnectApplication(argc, argv, "otbor-calibrate");
    otbor::SetProgramIdentity(QStringLiteral("otbor-calibrate"));
    otbor::GuideWindow window(std::get<otbor::GuideRequest>(request).directory,
                              QCoreApplication::applicationFilePath());
    // Ended politely, the window closes, and its pulses end with it.
    otbor::TerminationSignals termination;
    QObject::connect(&termination, &otbor::TerminationSignals::received, &window, &QWidget::close);
    window.show();
    return QApplication::exec();
}
