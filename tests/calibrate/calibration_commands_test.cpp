/*
 * Runs the fit, show and remove commands in-process and checks the exit status, the Russian text
 * and the calibration file they leave behind. A fit turns measured points into a flow and a dead
 * time and stores them in the directory, where show reads them and remove deletes them. That
 * directory is the state the calls share, so their order within a test matters: the refusal tests
 * first store a good calibration, then compare the file's bytes after each refused command.
 */
#include "calibrate/calibration_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/directory_lock.h"
#include "storage/calibration_file.h"
#include "tests/support/file_contents.h"
#include "tests/support/process_name.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

namespace fs = std::filesystem;

// A valve of 0.0009 ml/ms after 60 ms, measured at 150, 600 and 375 ms.
const std::vector<MeasuredPoint> kValve = {{150, 81, 1000}, {600, 97.2, 200}, {375, 85.05, 300}};

class CalibrationCommandsTest : public ::testing::Test {
protected:
    fs::path File() const { return dir_ / kCalibrationFileName; }

    // GoogleTest builds a new fixture for each test, so no calibration carries over from one test
    // to the next.
    const testing::ScratchDirectory dir_;
};

// The kValve points lie exactly on 0.0009 × (open time − 60): 81 / 1000 = 0.081 = 0.0009 × 90,
// 97.2 / 200 = 0.486 = 0.0009 × 540 and 85.05 / 300 = 0.2835 = 0.0009 × 315. The tolerance of
// 1e-12 therefore only has to absorb floating-point rounding.
TEST_F(CalibrationCommandsTest, AFitIsKeptAndShownWithWhatItMeans) {
    const EarlyExit fit = RunFit({dir_.Path(), kValve});
    ASSERT_EQ(fit.status, 0) << fit.text;
    const StoredCalibration stored = ReadCalibration(dir_.Path());
    ASSERT_TRUE(stored.calibration) << stored.problem;
    EXPECT_NEAR(stored.calibration->flow.millilitresPerMs, 0.0009, 1e-12);
    EXPECT_EQ(stored.calibration->points, kValve);

    const EarlyExit show = RunShow({dir_.Path()});
    EXPECT_EQ(show.status, 0);
    for (const char* part :
         {"Расход клапана: 0.0009 мл/мс, 0.925 от стандартного", "Мёртвое время: 60 мс",
          "600 мс × 200 имп.: измерено 97.2 мл, по расчёту 97.2 мл, отклонение 0 %",
          // 0.5877 ml per period: 851 periods of 2.5 s; the standard 0.694 ml: 721
          "При открытии 713 мс: 0.588 мл за период, сигнал на 500 мл через 35 мин "
          "(по стандартному расходу 0.694 мл и 30 мин)"}) {
        EXPECT_NE(show.text.find(part), std::string::npos) << part << "\n" << show.text;
        EXPECT_NE(fit.text.find(part), std::string::npos) << part << "\n" << fit.text;
    }
}

TEST_F(CalibrationCommandsTest, ARefusedFitKeepsTheCalibrationThereWas) {
    ASSERT_EQ(RunFit({dir_.Path(), kValve}).status, 0);
    const std::string kept = testing::ReadFile(File());
    // The volumes of kValve with a hundredth of the pulses: 81 / 10 = 8.1 ml a pulse. The points
    // still lie on one line with a dead time of 60 ms, but the flow is 0.09 ml/ms, so what gets
    // refused is its size and not the quality of the fit.
    const EarlyExit unlikely =
        RunFit({dir_.Path(), {{150, 81, 10}, {600, 97.2, 2}, {375, 85.05, 3}}});
    EXPECT_EQ(unlikely.status, 1);
    EXPECT_NE(unlikely.text.find("верно ли число импульсов"), std::string::npos) << unlikely.text;
    EXPECT_NE(unlikely.text.find("повторите с --force"), std::string::npos) << unlikely.text;
    EXPECT_EQ(testing::ReadFile(File()), kept);

    // 0.2, 0.5 and 0.35 ml a pulse lie on a line that reaches zero at −150 ms, a negative dead
    // time. This is refused even with the last argument true, so the text must not suggest
    // --force.
    const EarlyExit negative = RunFit({dir_.Path(), {{150, 200, 1000}, {600, 100, 200}, {375, 70, 200}}, true});
    EXPECT_EQ(negative.status, 1);
    EXPECT_EQ(negative.text.find("--force"), std::string::npos) << negative.text;
    EXPECT_EQ(testing::ReadFile(File()), kept);
}

TEST_F(CalibrationCommandsTest, FitAndRemoveAreRefusedWhileOtborRunsThere) {
    ASSERT_EQ(RunFit({dir_.Path(), kValve}).status, 0);
    const std::string kept = testing::ReadFile(File());
    {
        const testing::ProcessName otbor("otbor");
        const DirectoryLock running(dir_.Path());
        // The figures differ from kValve's, so a fit written despite the lock would change the
        // bytes compared below.
        const EarlyExit fit = RunFit({dir_.Path(), {{150, 90, 1000}, {600, 97.2, 200}, {375, 85, 300}}});
        EXPECT_EQ(fit.status, 1);
        EXPECT_NE(fit.text.find("калибровка не записана: в каталоге"), std::string::npos) << fit.text;
        const EarlyExit remove = RunRemove({dir_.Path()});
        EXPECT_EQ(remove.status, 1);
        EXPECT_NE(remove.text.find("уже работает otbor (процесс"), std::string::npos) << remove.text;
        EXPECT_EQ(testing::ReadFile(File()), kept);
        EXPECT_EQ(RunShow({dir_.Path()}).status, 0);  // reading harms nobody
    }
    // The lock went with the scope above, so the same removal now succeeds.
    EXPECT_EQ(RunRemove({dir_.Path()}).status, 0);
    EXPECT_FALSE(fs::exists(File()));
}

// Having no calibration is a normal state: both commands end with 0, and removing nothing is no
// failure.
TEST_F(CalibrationCommandsTest, ShowAndRemoveSayWhenThereIsNone) {
    const EarlyExit show = RunShow({dir_.Path()});
    EXPECT_EQ(show.status, 0);
    EXPECT_NE(show.text.find("калибровки нет: otbor считает по стандартному расходу"),
              std::string::npos);
    EXPECT_EQ(RunRemove({dir_.Path()}).status, 0);
}

TEST_F(CalibrationCommandsTest, ADamagedCalibrationIsShownAsSuch) {
    // A file that is there but incomplete must give status 1, so that it is not taken for a
    // missing one.
    testing::WriteFile(File(), "flow-ml-per-ms 0.001\n");
    const EarlyExit show = RunShow({dir_.Path()});
    EXPECT_EQ(show.status, 1);
    EXPECT_NE(show.text.find("повреждена"), std::string::npos) << show.text;
}

TEST_F(CalibrationCommandsTest, AFitCreatesAMissingDirectory) {
    EXPECT_EQ(RunFit({dir_ / "otbor", kValve}).status, 0);
    EXPECT_TRUE(ReadCalibration(dir_ / "otbor").calibration);
}

}  // namespace
}  // namespace otbor
