// The built program's window on a laptop's screens, 1024 × 768 and 1366 × 768, with
// openbox and without a window manager, read through X and through the accessibility
// bus as a screen reader finds it. At scale 1, with three problems: the whole drawn
// layout at its fixed places, the column's and the run program's frames and the
// problems all in the window, the window within the screen's room, and no scroll bar.
// At the larger scales the layout scrolls, and the problems and the controls an
// emergency needs stay in view.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "tests/app/desktop_under_test.h"
#include "tests/app/program_under_test.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/wait_for.h"

namespace otbor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Laptop {
    const char* name;
    const char* screen;
    bool windowManager;
    const char* scale = "1";
};

void PrintTo(const Laptop& laptop, std::ostream* out) { *out << laptop.name; }

class WindowFitTest : public ::testing::TestWithParam<Laptop> {
protected:
    void SetUp() override {
        if (!DesktopUnderTest::Installed()) GTEST_SKIP() << "Xvfb, openbox or at-spi2-core is not installed";
        desktop_ = std::make_unique<DesktopUnderTest>(dir_, GetParam().screen, GetParam().windowManager);
        ASSERT_EQ(desktop_->Problem(), "");
    }

    void TearDown() override {
        if (program_ > 0) Terminate(program_, status_);
        desktop_.reset();
    }

    // The window's room on the screen, its frame included, read through X.
    void ExpectTheWindowWithinTheScreensRoom() {
        const QRect room = desktop_->X().WorkArea();
        EXPECT_TRUE(room.contains(desktop_->X().FrameGeometry()))
            << "the window " << Text(desktop_->X().FrameGeometry()) << " outside the room " << Text(room);
    }

    bool AScrollBarShows() {
        AccessibilityBus& bus = desktop_->Accessibility();
        for (const AccessibleObject& bar : bus.FindAll(QStringLiteral("scroll bar"))) {
            if (bus.Has(bar, AccessibleState::kShowing)) return true;
        }
        return false;
    }

    static std::string Text(const QRect& box) {
        return std::to_string(box.width()) + "×" + std::to_string(box.height()) + " at " + std::to_string(box.x()) +
               "," + std::to_string(box.y());
    }

    const ScratchDirectory scratch_;
    const fs::path& dir_ = scratch_.Path();
    std::unique_ptr<DesktopUnderTest> desktop_;
    pid_t program_ = -1;
    int status_ = -1;
};

// The controls of every frame, found by their names (and roles) as a screen reader
// finds them, and the three problems in the strip: a trace port, a computer that may
// sleep (no system bus) and a state that cannot be saved.
const struct {
    const char* name;
    const char* role;
} kShown[] = {
    {"Температура, градусов", "panel"},    {"Периодичность, миллисекунд", "panel"},
    {"Статистика", "panel"},               {"Cброс статистики", "push button"},
    {"Включение будильника", "check box"}, {"Добавка текста в лог", "check box"},
    {"Колонна", "panel"},                  {"Нагрев разрешён", "check box"},
    {"Запомнить порог насадки", "push button"},
    {"Прогон", "panel"},                   {"Начать прогон", "push button"},
    {"Ошибка сохранения", "label"},        {"Имитация клапана", "label"},
    {"Компьютер может уснуть", "label"},
};

TEST_P(WindowFitTest, AtScaleOneTheWholeWindowShowsWithThreeProblems) {
    fs::create_directories(dir_ / "mytunes.log" / "inside");  // the state cannot be saved
    program_ = desktop_->StartOtbor("1", {"--heater", "trace:" + (dir_ / "heater.txt").string()});
    ASSERT_GT(program_, 0) << ProgramStderr(dir_);
    AccessibilityBus& bus = desktop_->Accessibility();
    for (const auto& shown : kShown) {
        SCOPED_TRACE(shown.name);
        EXPECT_TRUE(desktop_->ShownInWindow(QString::fromUtf8(shown.name), QString::fromUtf8(shown.role)))
            << "not wholly in the window " << Text(desktop_->Window());
    }
    // The drawn layout at its fixed places: the first frame at the window's corner, the
    // note at the foot of the last, in twips / 15.
    const QPoint corner = desktop_->Window().topLeft();
    const std::optional<AccessibleObject> first = bus.Find(QStringLiteral("Температура, градусов"));
    ASSERT_TRUE(first);
    EXPECT_EQ(desktop_->OnScreen(*first), QRect(corner, QSize(249, 81)));
    const std::vector<AccessibleObject> notes = bus.FindAll(QStringLiteral("text"));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(desktop_->OnScreen(notes.front()), QRect(corner + QPoint(8, 512 + 16), QSize(233, 81)));
    EXPECT_TRUE(desktop_->InWindow(notes.front()));

    ExpectTheWindowWithinTheScreensRoom();
    EXPECT_FALSE(AScrollBarShows());
}

INSTANTIATE_TEST_SUITE_P(Laptops, WindowFitTest,
                         ::testing::Values(Laptop{"Screen1024WithOpenbox", "1024x768x24", true},
                                           Laptop{"Screen1024Bare", "1024x768x24", false},
                                           Laptop{"Screen1366WithOpenbox", "1366x768x24", true},
                                           Laptop{"Screen1366Bare", "1366x768x24", false}),
                         [](const auto& info) { return std::string(info.param.name); });

using LargerScaleTest = WindowFitTest;

// An overheating, by two readings over the threshold, puts its silence button in the
// strip. The run's main button is the one that reads «Пауза» and «Ёмкость сменена» while
// a run goes on.
TEST_P(LargerScaleTest, TheProblemsAndTheEmergencysControlsStayInViewWhileTheLayoutScrolls) {
    program_ = desktop_->StartOtbor(GetParam().scale, {"--heater", "trace:" + (dir_ / "heater.txt").string()});
    ASSERT_GT(program_, 0) << ProgramStderr(dir_);
    WaitUntilStarted(dir_);
    WriteFile(dir_ / "temp.txt", "12:00:01     79.00     78.00     21.0\r\n"
                                 "12:00:03     79.00     78.00     21.0\r\n");
    const struct {
        const char* name;
        const char* role;
    } kEmergency[] = {
        {"Перегрев дефлегматора", "label"},
        {"Выключить звук перегрева дефлегматора", "push button"},
        {"Нагрев разрешён", "check box"},
        {"Начать прогон", "push button"},
        {"Имитация клапана", "label"},
    };
    for (const auto& control : kEmergency) {
        SCOPED_TRACE(control.name);
        EXPECT_TRUE(desktop_->ShownInWindow(QString::fromUtf8(control.name), QString::fromUtf8(control.role)))
            << "not wholly in the window " << Text(desktop_->Window()) << "\n" << ProgramStderr(dir_);
    }
    ExpectTheWindowWithinTheScreensRoom();
    EXPECT_TRUE(AScrollBarShows()) << "the layout is taller than the screen at this scale";
}

INSTANTIATE_TEST_SUITE_P(
    Laptops, LargerScaleTest,
    ::testing::Values(Laptop{"Screen1024AtOneAndAQuarter", "1024x768x24", true, "1.25"},
                      Laptop{"Screen1024AtOneAndAHalf", "1024x768x24", true, "1.5"},
                      Laptop{"Screen1024AtTwo", "1024x768x24", true, "2"},
                      Laptop{"Screen1366AtOneAndAQuarter", "1366x768x24", true, "1.25"},
                      Laptop{"Screen1366AtOneAndAHalf", "1366x768x24", true, "1.5"},
                      Laptop{"Screen1366AtTwo", "1366x768x24", true, "2"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace otbor::testing
