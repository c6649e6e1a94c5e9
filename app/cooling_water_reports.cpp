#include "app/cooling_water_reports.h"

#include "controller/text_forms.h"

namespace otbor {
namespace {

std::string Flow(const CoolingWater& water) {
    return water.reading ? RoundedText(water.reading->value, 2) + " л/мин" : "—";
}

// "расход воды охлаждения 0.1 л/мин ниже 0.3 л/мин дольше 2 с"
std::string StopText(const CoolingWater& water, double minimum) {
    return "расход воды охлаждения " + Flow(water) + " ниже " + NumberText(minimum) + " л/мин дольше " +
           std::to_string(CoolingWaterWatch::kLowFor.count()) + " с";
}

// Why the file says nothing of the water now, as the end of a sentence.
std::string NotFresh(const CoolingWater& water, const std::filesystem::path& file, const std::string& refusal) {
    const std::string inFile = "в файле расхода воды " + file.string();
    switch (water.file) {
    case CoolingWater::File::kOld:
        return "показание " + inFile + " старше " + std::to_string(CoolingWaterWatch::kFreshForSeconds) +
               " с (последнее — " + Flow(water) + "): регистратор или его датчик расхода не работает";
    case CoolingWater::File::kAhead: return "время показания " + inFile + " впереди часов компьютера";
    case CoolingWater::File::kMalformed:
        return "файл расхода воды " + file.string() + " не читается" +
               (refusal.empty() ? std::string(" как «л/мин время»") : ": " + refusal);
    case CoolingWater::File::kNone:
    case CoolingWater::File::kFresh: break;
    }
    return "";
}

}  // namespace

void ShowCoolingWater(const CoolingWater& water, double minimum, const std::filesystem::path& file,
                      const std::string& refusal, OperatorProblems& problems) {
    const bool fresh = water.file == CoolingWater::File::kFresh || water.file == CoolingWater::File::kNone;
    if (water.stopped) {
        problems.Set(ProblemKind::kCoolingWater, QStringLiteral("Нет воды охлаждения"),
                     QString::fromStdString(
                         "Нет воды охлаждения: " + StopText(water, minimum) +
                         ", отбор остановлен. Пар может уходить мимо дефлегматора: проверьте воду "
                         "охлаждения — открыт ли кран, не пережат и не соскочил ли шланг, есть ли напор." +
                         (fresh ? "" : " Свежих показаний расхода нет: " + NotFresh(water, file, refusal) + ".")));
    } else {
        problems.Clear(ProblemKind::kCoolingWater);
    }
    if (fresh) {
        problems.Clear(ProblemKind::kCoolingWaterStale);
    } else {
        problems.Set(ProblemKind::kCoolingWaterStale, QStringLiteral("Нет свежего расхода воды"),
                     QString::fromStdString("Вода охлаждения не контролируется: " + NotFresh(water, file, refusal) +
                                            ". Без датчика расхода удалите этот файл."));
    }
}

std::optional<QString> CoolingWaterHeaterCause(const CoolingWater& water, double minimum) {
    if (!water.stopped) return std::nullopt;
    return QString::fromStdString("нет воды охлаждения: " + StopText(water, minimum) +
                                  " — проверьте воду (кран, шланг, напор)");
}

std::string CoolingWaterEventText(const CoolingWater& water, double minimum) {
    if (water.stopped) return StopText(water, minimum) + ", отбор остановлен";
    if (!water.reading) return "файла расхода воды больше нет: вода охлаждения не контролируется";
    return "расход воды охлаждения " + Flow(water) + " не ниже " + NumberText(minimum) + " л/мин";
}

}  // namespace otbor
