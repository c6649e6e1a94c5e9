#include "app/cooling_water_reports.h"

#include <gtest/gtest.h>

#include <string>

namespace otbor {
namespace {

using File = CoolingWater::File;

// What the operator is told of each state of the flow file: which problems stand, and
// what the last one started says.
TEST(CoolingWaterReportsTest, EachStateOfTheWaterIsToldAsItIs) {
    const std::string file = "/home/oper/111111/flow.txt";
    const TimedValue trickle{0.1, 1766671200};
    const struct {
        const char* name;
        CoolingWater water;
        bool red, yellow;
        std::string says;  // a piece of the last problem's detail
        std::string refusal = "";
    } cases[] = {
        {"no flow meter", {File::kNone, false, std::nullopt}, false, false, ""},
        {"flowing", {File::kFresh, false, TimedValue{0.9, 1766671200}}, false, false, ""},
        {"stopped", {File::kFresh, true, trickle}, true, false,
         "Нет воды охлаждения: расход воды охлаждения 0.1 л/мин ниже 0.3 л/мин дольше 2 с, отбор остановлен."},
        {"old", {File::kOld, false, trickle}, false, true,
         "Вода охлаждения не контролируется: показание в файле расхода воды " + file +
             " старше 5 с (последнее — 0.1 л/мин): регистратор или его датчик расхода не работает. Без датчика "
             "расхода удалите этот файл."},
        {"ahead", {File::kAhead, false, trickle}, false, true,
         "время показания в файле расхода воды " + file + " впереди часов компьютера"},
        {"malformed", {File::kMalformed, false, std::nullopt}, false, true,
         "файл расхода воды " + file + " не читается как «л/мин время»"},
        {"not a file", {File::kMalformed, false, std::nullopt}, false, true,
         "файл расхода воды " + file + " не читается: это канал (FIFO), а не обычный файл",
         "это канал (FIFO), а не обычный файл"},
        {"stopped, and no fresh reading since", {File::kOld, true, trickle}, true, true,
         "Свежих показаний расхода нет: показание в файле расхода воды " + file + " старше 5 с"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OperatorProblems problems;
        std::string said;
        QObject::connect(&problems, &OperatorProblems::Started,
                         [&](ProblemKind, const QString&, const QString& detail) { said += detail.toStdString(); });
        ShowCoolingWater(c.water, 0.3, file, c.refusal, problems);
        EXPECT_EQ(problems.Has(ProblemKind::kCoolingWater), c.red);
        EXPECT_EQ(problems.Has(ProblemKind::kCoolingWaterStale), c.yellow);
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_EQ(CoolingWaterHeaterCause(c.water, 0.3).has_value(), c.red) << "the heater waits for the water";
    }
}

}  // namespace
}  // namespace otbor
