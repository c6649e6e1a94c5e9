#include "calibrate/calibration_commands.h"

#include <variant>

#include "calibrate/calibration_report.h"
#include "common/directory_lock.h"
#include "devices/system_error_text.h"
#include "storage/calibration_file.h"
#include "storage/data_directory.h"

namespace otbor {
namespace {

EarlyExit Failure(const std::string& problem) { return {"otbor-calibrate: " + problem + "\n", 1}; }

std::string FileOf(const std::filesystem::path& directory) {
    return (directory / kCalibrationFileName).string();
}

}  // namespace

EarlyExit RunFit(const FitRequest& request) {
    const auto fit = FitValve(request.points, request.force);
    if (const auto* refusal = std::get_if<FitRefusal>(&fit)) {
        return Failure("калибровка не записана: " + refusal->reason +
                       (refusal->forcible ? " Если числа верны, повторите с --force." : ""));
    }
    if (const auto problem = CreateDataDirectory(request.directory)) return Failure(*problem);
    const DirectoryLock lock(request.directory);
    if (lock.HeldByAnother()) return Failure("калибровка не записана: " + lock.Problem());

    const Calibration calibration{std::get<ValveFlow>(fit), request.points};
    if (const std::error_code error = WriteCalibration(request.directory, calibration)) {
        return Failure("не удалось записать калибровку " + FileOf(request.directory) + ": " +
                       SystemErrorText(error.value()));
    }
    return {CalibrationReport(calibration) + "Калибровка записана в " + FileOf(request.directory) +
                ": otbor возьмёт её при следующем запуске в этом каталоге.\n",
            0};
}

EarlyExit RunShow(const ShowRequest& request) {
    const StoredCalibration stored = ReadCalibration(request.directory);
    if (stored.calibration) {
        return {"Калибровка " + FileOf(request.directory) + "\n" +
                    CalibrationReport(*stored.calibration),
                0};
    }
    if (!stored.problem.empty()) return Failure(stored.problem);
    return {"В каталоге " + request.directory.string() +
                " калибровки нет: otbor считает по стандартному расходу 0.146 мл за 150 мс.\n",
            0};
}

EarlyExit RunRemove(const RemoveRequest& request) {
    const DirectoryLock lock(request.directory);
    if (lock.HeldByAnother()) return Failure("калибровка не удалена: " + lock.Problem());
    const std::error_code error = RemoveCalibration(request.directory);
    if (error == std::errc::no_such_file_or_directory) {
        return {"В каталоге " + request.directory.string() + " калибровки нет.\n", 0};
    }
    if (error) {
        return Failure("не удалось удалить калибровку " + FileOf(request.directory) + ": " +
                       SystemErrorText(error.value()));
    }
    return {"Калибровка удалена: otbor будет считать по стандартному расходу 0.146 мл за 150 мс.\n",
            0};
}

}  // namespace otbor
