#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "common/standard_descriptors.h"
#include "devices/system_error_text.h"
#include "logger/system_logger_clock.h"
#include "sim/closed_loop_summary.h"
#include "sim/command_line.h"
#include "sim/iio_barometer_tree.h"
#include "sim/program_take_off.h"
#include "sim/run_simulation.h"
#include "sim/w1_sensor_tree.h"
#include "sim/whole_file.h"
#include "storage/settings_file.h"

namespace {

using namespace otbor;

std::string StartLine(const sim::SimulationSettings& settings) {
    return std::string("otbor-sim: сценарий ") + settings.scenario->name + ", вариант " + settings.variant->name +
           "; датчики в " + settings.w1Directory.string() + ": дефлегматор " +
           sim::SensorId(column::Sensor::kDephlegmator) + ", насадка " + sim::SensorId(column::Sensor::kPacking) +
           (settings.column.stillSensor ? std::string(", куб ") + sim::SensorId(column::Sensor::kStill) : std::string()) +
           "; клапан по " + settings.valveTrace.string() +
           (settings.iioDirectory ? std::string("; барометр ") + sim::kBarometerName + " в " + settings.iioDirectory->string()
                                  : std::string()) +
           (settings.heaterTrace ? "; нагрев по " + settings.heaterTrace->string() : std::string()) +
           (settings.log ? "; банки по этапам из " + settings.log->string() : std::string()) +
           (settings.flowFile ? "; расход воды в " + settings.flowFile->string() : std::string()) +
           (settings.flowLine ? "; импульсы расхода на " + settings.flowLine->string() : std::string()) + "\n";
}

int Failed(const std::filesystem::filesystem_error& error) {
    std::fprintf(stderr, "otbor-sim: не удалось записать %s: %s\n", error.path1().c_str(),
                 SystemErrorText(error.code().value()).c_str());
    return 1;
}

// The controller's law, or its run program, on the column to the end of the run, on a
// fake clock.
int RunClosedLoop(const sim::ClosedLoopSettings& settings) {
    if (settings.directory && !std::filesystem::is_directory(*settings.directory)) {
        std::fprintf(stderr, "otbor-sim: нет каталога %s (--dir)\n", settings.directory->c_str());
        return 1;
    }
    sim::ControllerSetup controller =
        settings.directory ? sim::ControllerSetupFrom(*settings.directory) : sim::ControllerSetup{};
    // Without otbor's settings the operator would enter the charge he put into the still.
    if (!settings.directory) sim::EnterTheCharge(controller.settings.program, settings.column.charge);
    // The run program reads the column's pressure, as otbor with the demo's barometer does:
    // it needs it to tell a column that cannot make the body's strength.
    if (settings.program) controller.barometer = true;
    std::optional<sim::RunProgramTakeOff> program;
    if (settings.program) program.emplace(controller.settings.program, controller.flow);
    try {
        const sim::ClosedLoopReport report =
            sim::RunClosedLoopReport(settings.column, settings.seed, controller, program ? &*program : nullptr);
        if (program && program->Refusal()) {
            std::fprintf(stderr, "otbor-sim: программа прогона не начала: %s\n", program->Refusal()->c_str());
            return 1;
        }
        std::fputs(sim::ClosedLoopText(report, settings.column).c_str(), stdout);
        if (settings.summaryJson) sim::WriteWhole(*settings.summaryJson, sim::ClosedLoopJson(report, settings.column));
    } catch (const std::filesystem::filesystem_error& error) {
        return Failed(error);
    }
    return 0;
}

}  // namespace

// The run program's settings for the column, written once: a settings file already
// there is the operator's own and stays as it is.
int WriteProgramSettings(const sim::ProgramSettingsWrite& write) {
    const std::filesystem::path file = write.directory / kSettingsFileName;
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(file, error))) {
        std::printf("otbor-sim: %s уже есть, настройки в нём остаются как были\n", file.c_str());
        return 0;
    }
    if (!std::filesystem::is_directory(write.directory, error)) {
        std::fprintf(stderr, "otbor-sim: нет каталога %s (--program-settings)\n", write.directory.c_str());
        return 1;
    }
    OperatorSettings settings;
    settings.program = sim::SettingsForTheColumn(write.column);
    if (const std::optional<std::string> problem = SaveSettings(settings, write.directory)) {
        std::fprintf(stderr, "otbor-sim: %s\n", problem->c_str());
        return 1;
    }
    std::printf("otbor-sim: в %s записаны настройки прогона для этой колонны: загрузка %.1f л, %.0f %%\n",
                file.c_str(), settings.program.chargeLitres, settings.program.chargeStrengthPercent);
    return 0;
}

int main(int argc, char* argv[]) {
    if (!OpenMissingStandardDescriptors()) return 1;
    const auto parsed = sim::ParseCommandLine(ArgumentsOf(argc, argv));
    if (const auto* exit = std::get_if<EarlyExit>(&parsed)) return PrintEarlyExit(*exit);
    if (const auto* loop = std::get_if<sim::ClosedLoopSettings>(&parsed)) return RunClosedLoop(*loop);
    if (const auto* write = std::get_if<sim::ProgramSettingsWrite>(&parsed)) return WriteProgramSettings(*write);
    const sim::SimulationSettings& settings = std::get<sim::SimulationSettings>(parsed);
    // First, so that SIGTERM and SIGINT end the run between two steps, never inside one.
    logger::SystemLoggerClock clock;
    std::signal(SIGPIPE, SIG_IGN);
    std::fputs(StartLine(settings).c_str(), stderr);
    try {
        sim::RunSimulation(settings, clock, stdout);
    } catch (const std::filesystem::filesystem_error& error) {
        return Failed(error);
    }
    return 0;
}
