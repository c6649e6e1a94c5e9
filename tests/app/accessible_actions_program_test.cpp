// The built program's controls through the accessibility bus, as a screen reader uses
// them (1366 × 768, openbox, scale 1): each control's action does what its click does
// — the heater's line written and the permit's state shown, the alarm, the wait for
// the warming, the setpoints, the statistics reset, «Запомнить» and the note in the
// program's own files — and the run's buttons, its start menu and the strip's button
// do what they say, every call answered at once.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/status_file.h"
#include "storage/log_reader.h"
#include "storage/settings_file.h"
#include "storage/state_file.h"
#include "tests/app/desktop_under_test.h"
#include "tests/app/program_under_test.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/wait_for.h"

namespace otbor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One step of a screen reader's user: the control, the action and what the program
// must then do, and show.
struct Step {
    const char* control;
    const char* role;
    const char* action;
    std::function<bool()> done;
};

class AccessibleActionsProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!DesktopUnderTest::Installed()) GTEST_SKIP() << "Xvfb, openbox or at-spi2-core is not installed";
        desktop_ = std::make_unique<DesktopUnderTest>(dir_, "1366x768x24", true);
        ASSERT_EQ(desktop_->Problem(), "");
    }

    void TearDown() override {
        if (program_ > 0) {
            EXPECT_TRUE(TerminatesCleanly(program_)) << ProgramStderr(dir_);
        }
        desktop_.reset();
    }

    void Start() {
        program_ = desktop_->StartOtbor("1", {"--heater", "trace:" + heater_.string()});
        ASSERT_GT(program_, 0) << ProgramStderr(dir_);
        WaitUntilStarted(dir_);
    }

    AccessibilityBus& Bus() { return desktop_->Accessibility(); }

    std::optional<AccessibleObject> Control(const char* name, const char* role) {
        return desktop_->ShownInWindow(QString::fromUtf8(name), QString::fromUtf8(role));
    }

    void Run(const Step& step) {
        SCOPED_TRACE(std::string(step.control) + ": " + step.action);
        const std::optional<AccessibleObject> control = Control(step.control, step.role);
        ASSERT_TRUE(control) << "not in the window";
        ASSERT_TRUE(Bus().Do(*control, QString::fromUtf8(step.action)))
            << "no such action, or no answer: " << Bus().Actions(*control).join(",").toStdString();
        EXPECT_TRUE(WaitFor(step.done, 10s)) << ProgramStderr(dir_);
    }

    bool Checked(const char* name) {
        const std::optional<AccessibleObject> box = Bus().Find(QString::fromUtf8(name), QStringLiteral("check box"));
        return box && Bus().Has(*box, AccessibleState::kChecked);
    }

    QString DescriptionOf(const char* name) {
        const std::optional<AccessibleObject> control = Bus().Find(QString::fromUtf8(name));
        return control ? Bus().Description(*control) : QString();
    }

    std::optional<StatusSnapshot> Status() { return ReadStatusFile(dir_); }

    bool HeaterEndsWith(const char* level) { return ReadFile(heater_).ends_with(level); }

    const ScratchDirectory scratch_;
    const fs::path& dir_ = scratch_.Path();
    const fs::path heater_ = dir_ / "heater.txt";
    std::unique_ptr<DesktopUnderTest> desktop_;
    pid_t program_ = -1;
};

TEST_F(AccessibleActionsProgramTest, TheColumnsAndTheLayoutsControlsDoWhatTheirClickDoes) {
    ControlState saved;
    saved.ml = "500";
    ASSERT_FALSE(SaveAndLog(saved, dir_));
    Start();
    const auto status = [this](const std::function<bool(const StatusSnapshot&)>& holds) {
        return [this, holds] {
            const std::optional<StatusSnapshot> snapshot = Status();
            return snapshot && holds(*snapshot);
        };
    };
    const auto permit = [this](bool given) {
        return [this, given] {
            return HeaterEndsWith(given ? " 1\n" : " 0\n") && Checked("Нагрев разрешён") == given &&
                   DescriptionOf("Нагрев разрешён") == (given ? QStringLiteral("нагрев разрешён")
                                                              : QStringLiteral("нагрев выключен"));
        };
    };
    const auto alarm = [&](bool on) {
        return [&, on] {
            return Checked("Включение будильника") == on &&
                   status([on](const StatusSnapshot& shown) { return shown.alarm.on == on; })();
        };
    };
    const auto waiting = [&](bool wait) {
        return [&, wait] {
            return Checked("Ждать прогрева колонны") == wait && LoadSettings(dir_).settings.waitForWarmUp == wait;
        };
    };
    const auto packingThreshold = [&](double degrees) {
        return status([degrees](const StatusSnapshot& shown) { return shown.packingThresholdC == degrees; });
    };
    const Step steps[] = {
        {"Нагрев разрешён", "check box", "Toggle", permit(true)},
        {"Нагрев разрешён", "check box", "Toggle", permit(false)},
        {"Включение будильника", "check box", "Toggle", alarm(true)},
        {"Включение будильника", "check box", "Toggle", alarm(false)},
        {"Ждать прогрева колонны", "check box", "Toggle", waiting(true)},
        {"Ждать прогрева колонны", "check box", "Toggle", waiting(false)},
        {"Порог насадки", "spin box", "Increase", packingThreshold(78.1)},
        {"Порог насадки", "spin box", "Decrease", packingThreshold(78)},
        {"Периодов в цикле", "spin box", "Increase",
         status([](const StatusSnapshot& shown) { return shown.cyclePeriods == 6; })},
        {"Cброс статистики", "push button", "Press",
         status([](const StatusSnapshot& shown) { return shown.volumeMl == 0; })},
    };
    ASSERT_TRUE(WaitFor(status([](const StatusSnapshot& shown) { return shown.volumeMl == 500; }), 10s))
        << "the restored volume";
    for (const Step& step : steps) Run(step);
    const std::optional<AccessibleObject> threshold = Bus().Find(QStringLiteral("Порог насадки"));
    ASSERT_TRUE(threshold);
    EXPECT_EQ(Bus().Value(*threshold), 780);

    // «Запомнить» once a boundary has averaged the packing at 78.45 °C.
    WriteFile(dir_ / "temp.txt", "12:00:01     70.00     78.45     21.0\r\n");
    const std::optional<AccessibleObject> remember = Control("Запомнить порог насадки", "push button");
    ASSERT_TRUE(remember);
    ASSERT_TRUE(WaitFor([&] { return Bus().Has(*remember, AccessibleState::kEnabled); }, 25s)) << ProgramStderr(dir_);
    Run({"Запомнить порог насадки", "push button", "Press", packingThreshold(78.4)});

    // The note typed into its box and «Добавка текста в лог» ticked go into the record
    // of the close.
    const std::vector<AccessibleObject> notes = Bus().FindAll(QStringLiteral("text"));
    ASSERT_EQ(notes.size(), 1u);
    ASSERT_TRUE(Bus().SetText(notes.front(), QStringLiteral("колонна в порядке")));
    Run({"Добавка текста в лог", "check box", "Toggle", [&] { return Checked("Добавка текста в лог"); }});
    ASSERT_TRUE(TerminatesCleanly(std::exchange(program_, -1))) << ProgramStderr(dir_);
    LogReader log;
    log.Feed(ReadFile(dir_ / "mylog.log"));
    ASSERT_FALSE(log.Records().empty());
    EXPECT_EQ(log.Records().back().note, "колонна в порядке");
}

// The start menu is a popup, no child of the window: a screen reader learns of it as it
// shows, and picks a stage in it.
TEST_F(AccessibleActionsProgramTest, TheRunsButtonsAndStartMenuDoWhatTheySay) {
    Start();
    // A run starts once a boundary has told something of the column.
    WriteSensorFile(dir_);
    ASSERT_TRUE(WaitFor([&] {
        LogReader log;
        log.Feed(ReadFile(dir_ / "mylog.log"));
        return log.Records().size() >= 2;
    }, 25s)) << ProgramStderr(dir_);
    const auto run = [this](const std::function<bool(const StatusProgram&)>& holds) {
        return [this, holds] {
            const std::optional<StatusSnapshot> snapshot = Status();
            return snapshot && snapshot->program && holds(*snapshot->program);
        };
    };
    static_cast<void>(Bus().NewlyShown());
    Run({"Начать прогон", "push button", "Press", [] { return true; }});
    std::optional<AccessibleObject> menu;
    ASSERT_TRUE(WaitFor([&] {
        for (const AccessibleObject& shown : Bus().NewlyShown()) {
            if (Bus().Role(shown) == QStringLiteral("popup menu")) menu = shown;
        }
        return menu.has_value();
    }, 10s));
    const std::vector<AccessibleObject> stages = Bus().Children(*menu);
    ASSERT_EQ(stages.size(), 5u);
    EXPECT_EQ(Bus().Name(stages.front()), QStringLiteral("с прогрева"));
    ASSERT_TRUE(Bus().Do(stages.front(), QStringLiteral("Press")));
    EXPECT_TRUE(WaitFor(run([](const StatusProgram& shown) { return shown.stage == "Прогрев"; }), 10s))
        << ProgramStderr(dir_);
    EXPECT_TRUE(WaitFor([&] { return !Bus().Has(*menu, AccessibleState::kShowing); }, 10s)) << "the menu stays open";

    const Step steps[] = {
        {"Пауза", "push button", "Press", run([](const StatusProgram& shown) { return shown.paused; })},
        {"Продолжить", "push button", "Press", run([](const StatusProgram& shown) { return !shown.paused; })},
        {"Следующая стадия прогона", "push button", "Press",
         run([](const StatusProgram& shown) { return shown.stage != "Прогрев"; })},
        {"Прекратить прогон", "push button", "Press",
         [this] {
             const std::optional<StatusSnapshot> snapshot = Status();
             return snapshot && !snapshot->program;
         }},
        {"Настройки прогона", "push button", "Press",
         [this] { return Bus().Find(QStringLiteral("Настройки прогона — ШИМ-управление отбором")).has_value(); }},
    };
    for (const Step& step : steps) Run(step);
    // The settings page open keeps neither the program running nor its end from being
    // orderly.
    EXPECT_TRUE(TerminatesCleanly(std::exchange(program_, -1))) << ProgramStderr(dir_);
}

// The overheating's silence button in the problem strip.
TEST_F(AccessibleActionsProgramTest, TheStripsButtonSilencesTheOverheating) {
    Start();
    WriteFile(dir_ / "temp.txt", "12:00:01     79.00     78.00     21.0\r\n"
                                 "12:00:03     79.00     78.00     21.0\r\n");
    Run({"Выключить звук перегрева дефлегматора", "push button", "Press", [this] {
             return !Bus().Find(QStringLiteral("Выключить звук перегрева дефлегматора")) &&
                    DescriptionOf("Перегрев дефлегматора").contains(QStringLiteral("Звук перегрева выключен"));
         }});
}

}  // namespace
}  // namespace otbor::testing
