#include "app/session.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include "storage/state_file.h"
#include "tests/support/file_contents.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

namespace fs = std::filesystem;

using testing::ReadFile;

// Records in a log whose notes have no line breaks of their own.
std::vector<std::string> Records(const fs::path& log) {
    std::vector<std::string> records;
    const std::string content = ReadFile(log);
    for (std::size_t start = 0, end; (end = content.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
        records.push_back(content.substr(start, end - start));
    }
    return records;
}

// Each test runs in a working directory of its own, as the program does.
class SessionTest : public ::testing::Test {
protected:
    SessionTest() { fs::current_path(dir_.Path()); }
    ~SessionTest() override {
        session_.reset();
        fs::current_path(previous_);
    }

    Session& StartSession(const char* port = "none", const fs::path& sensorFile = {}) {
        Options options;
        options.sensorFile = sensorFile.empty() ? dir_ / "temp.txt" : sensorFile;
        options.port = *ParsePortSpec(port);
        session_ = std::make_unique<Session>(options, std::chrono::steady_clock::now());
        session_->Start();
        return *session_;
    }

    template <typename Widget = QLabel>
    Widget* Find(const char* name) {
        auto* widget = session_->Window().findChild<Widget*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    std::string Shown(const char* name) { return Find(name)->text().toStdString(); }

    // A logger file that makes the next boundary open the valve for 713 ms.
    void WriteSensorFile() {
        std::ofstream(dir_ / "temp.txt") << "12:00:00     70.000    78.000    20.000\n";
    }

    bool WaitUntilClosed() {
        for (int waited = 0; waited < 5000 && session_->Window().isVisible(); waited += 5) {
            QApplication::processEvents();
            QThread::msleep(5);
        }
        return !session_->Window().isVisible();
    }

    // Members go away after the destructor has led the test back out of the directory.
    const testing::ScratchDirectory dir_;
    const fs::path previous_ = fs::current_path();
    std::unique_ptr<Session> session_;
};

// Notes what is on the disk at the moment the window is first shown.
class ShowWatcher : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show && !seen) {
            seen = true;
            bothFilesExisted = fs::exists(kStateFileName) && fs::exists(kLogFileName);
        }
        return false;
    }
    bool seen = false;
    bool bothFilesExisted = false;
};

TEST_F(SessionTest, AFirstStartCreatesBothFilesBeforeTheWindowIsShown) {
    Options options;
    options.sensorFile = dir_ / "temp.txt";
    options.port = *ParsePortSpec("none");
    session_ = std::make_unique<Session>(options, std::chrono::steady_clock::now());
    ShowWatcher watcher;
    session_->Window().installEventFilter(&watcher);
    session_->Start();

    ASSERT_TRUE(watcher.seen);
    EXPECT_TRUE(watcher.bothFilesExisted);
    ControlState fresh;
    ControlState restored;
    LoadState(restored, dir_.Path());
    EXPECT_EQ(restored.V, fresh.V);
    EXPECT_EQ(restored.cikl, "2500");
    EXPECT_EQ(Records(kLogFileName).size(), 1u);
    EXPECT_EQ(Shown("T(1)"), "55");
    EXPECT_EQ(Shown("La"), "0");
    EXPECT_EQ(Shown("T2(3)"), "0.3");
}

TEST_F(SessionTest, AStateFileWrittenByTheProgramIsRestored) {
    ControlState saved;
    MoveSpinner(saved, 2, 785);
    MoveSpinner(saved, 4, 1200);
    saved.otkr = "713";
    saved.ml = "12.34";
    saved.cici = "96";
    saved.ciklov = "3";
    saved.La = "00:04:00";
    ASSERT_FALSE(SaveAndLog(saved, dir_.Path()));

    StartSession();
    EXPECT_EQ(Shown("T2(2)"), "78.5");
    EXPECT_EQ(Shown("T2(4)"), "1200");
    EXPECT_EQ(Shown("otkr"), "0") << "no pulse is given before the first boundary";
    EXPECT_EQ(Shown("ml"), "12.34");
    EXPECT_EQ(Shown("cici"), "96");
    for (const char* fresh : {"ciklov", "La", "mlcikl", "otb", "TimeRest"}) {
        EXPECT_EQ(Shown(fresh), "0") << fresh;
    }
    EXPECT_EQ(Records(kLogFileName).size(), 1u);  // restoring appends nothing
}

TEST_F(SessionTest, AStateFileThatCannotBeReadIsTreatedAsMissing) {
    ControlState saved;
    saved.ml = "12.34";
    ASSERT_FALSE(SaveAndLog(saved, dir_.Path()));
    chmod(kStateFileName, 0);
    chmod(kLogFileName, 0666);
    chmod(dir_.Path().c_str(), 0777);

    // Root reads every file, so the start runs as an ordinary user for the moment.
    const bool asRoot = geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(seteuid(65534), 0);
    }
    StartSession();
    if (asRoot) {
        ASSERT_EQ(seteuid(0), 0);
    }

    EXPECT_EQ(Shown("ml"), "0");
    ControlState restored;
    LoadState(restored, dir_.Path());
    EXPECT_EQ(restored.ml, "0");  // the save at start replaced it
    EXPECT_EQ(Records(kLogFileName).size(), 2u);
}

TEST_F(SessionTest, ClosingSavesAndPutsATickedNoteIntoTheRecord) {
    StartSession();
    Find<QPlainTextEdit>("Text")->setPlainText("отбор голов");
    Find<QCheckBox>("Ch")->click();
    session_->Window().close();

    const auto records = Records(kLogFileName);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(records[1].ends_with("отбор голов")) << records[1];
    EXPECT_FALSE(Find<QCheckBox>("Ch")->isChecked());
}

TEST_F(SessionTest, SigtermSavesLikeAClose) {
    StartSession();
    raise(SIGTERM);
    ASSERT_TRUE(WaitUntilClosed());
    EXPECT_EQ(Records(kLogFileName).size(), 2u);
}

TEST_F(SessionTest, AStatisticsResetShowsOnTheNextTick) {
    StartSession();
    for (int tick = 0; tick < 3; ++tick) session_->RunPeriodTick();
    Find<QPushButton>("Command1")->click();
    session_->RunPeriodTick();
    EXPECT_EQ(Shown("ciklov"), "1");
    EXPECT_EQ(Shown("cici"), "2");
    EXPECT_EQ(Shown("La"), "00:00:05");
}

TEST_F(SessionTest, ClosingDuringAPulseShutsTheValve) {
    const fs::path trace = dir_ / "trace.txt";
    StartSession(("trace:" + trace.string()).c_str());
    WriteSensorFile();
    for (int tick = 0; tick < 6; ++tick) session_->RunPeriodTick();
    ASSERT_EQ(Shown("otkr"), "713");
    ASSERT_TRUE(ReadFile(trace).ends_with(" 1\n"));

    session_->Window().close();
    EXPECT_TRUE(ReadFile(trace).ends_with(" 0\n"));
}

TEST_F(SessionTest, TheTitleSaysWhenTheValveIsNotDrivenOrTheStateNotSaved) {
    StartSession("none");
    EXPECT_EQ(session_->Window().windowTitle(), "порт не открыт — ШИМ-управление отбором");
    session_.reset();

    StartSession(("trace:" + (dir_ / "trace.txt").string()).c_str());
    EXPECT_EQ(session_->Window().windowTitle(), "имитация — ШИМ-управление отбором");

    fs::remove(kStateFileName);
    fs::create_directory(kStateFileName);  // nothing can replace it now
    WriteSensorFile();
    for (int tick = 0; tick < 6; ++tick) session_->RunPeriodTick();
    EXPECT_EQ(session_->Window().windowTitle(),
              "имитация; ошибка сохранения — ШИМ-управление отбором");
}

// A restored open time claims no take-off: the valve gets no pulse before the first
// boundary, so the window shows none and counts none.
TEST_F(SessionTest, ARestoredOpenTimeCountsNothingBeforeTheFirstBoundary) {
    ControlState saved;
    saved.otkr = "713";
    saved.ml = "12.34";
    saved.cici = "96";
    ASSERT_FALSE(SaveAndLog(saved, dir_.Path()));

    StartSession();
    for (int tick = 0; tick < 5; ++tick) session_->RunPeriodTick();
    EXPECT_EQ(Shown("otkr"), "0");
    EXPECT_EQ(Shown("ml"), "12.34");
    EXPECT_EQ(Shown("mlcikl"), "0");
    EXPECT_EQ(Shown("otb"), "0");

    WriteSensorFile();
    session_->RunPeriodTick();
    EXPECT_EQ(Shown("otkr"), "713");
    EXPECT_EQ(Shown("ml"), "13.03");
}

TEST_F(SessionTest, TheTitleNamesMissingSensorDataUntilACycleHasBoth) {
    StartSession();
    const auto boundary = [&] {
        for (int tick = 0; tick < 6; ++tick) session_->RunPeriodTick();
    };
    boundary();  // no sensor file
    EXPECT_TRUE(session_->Window().windowTitle().contains("Нет данных датчиков"));

    std::ofstream(dir_ / "temp.txt") << "12:00:00     70.000     5.000    20.000\n";
    boundary();
    EXPECT_TRUE(session_->Window().windowTitle().contains("Нет данных датчика насадки"));

    WriteSensorFile();
    boundary();
    EXPECT_FALSE(session_->Problems().Has(ProblemKind::kSensorData));
    EXPECT_EQ(session_->Window().windowTitle(), "порт не открыт — ШИМ-управление отбором");
}

TEST_F(SessionTest, ASensorFileThatCannotBeDeletedIsReportedAndReadOnce) {
    const fs::path loggerFolder = dir_ / "logger";
    fs::create_directory(loggerFolder);
    WriteSensorFile();
    fs::rename(dir_ / "temp.txt", loggerFolder / "temp.txt");
    fs::permissions(dir_.Path(), fs::perms::all);
    fs::permissions(loggerFolder, fs::perms::owner_read | fs::perms::owner_exec |
                                      fs::perms::others_read | fs::perms::others_exec);

    const testing::OrdinaryUser user;  // the program is no root that may delete anything
    StartSession("none", loggerFolder / "temp.txt");
    for (int tick = 0; tick < 6; ++tick) session_->RunPeriodTick();
    EXPECT_EQ(Shown("otkr"), "713");
    EXPECT_TRUE(session_->Problems().Has(ProblemKind::kSensorFileKept));
    EXPECT_TRUE(session_->Window().windowTitle().contains("Файл датчиков не удаляется"));
    EXPECT_FALSE(session_->Problems().Has(ProblemKind::kSensorData));

    for (int tick = 0; tick < 6; ++tick) session_->RunPeriodTick();
    EXPECT_EQ(Shown("otkr"), "0") << "the same lines again are no data";
    EXPECT_TRUE(session_->Problems().Has(ProblemKind::kSensorData));
    session_.reset();
}

TEST_F(SessionTest, AWorkingDirectoryThatCannotBeWrittenIsReportedAtStart) {
    ControlState saved;
    saved.ml = "12.34";
    ASSERT_FALSE(SaveAndLog(saved, dir_.Path()));
    fs::permissions(dir_.Path(), fs::perms::owner_read | fs::perms::owner_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    {
        const testing::OrdinaryUser user;
        StartSession();
    }
    EXPECT_EQ(Shown("ml"), "12.34") << "the start goes on";
    EXPECT_TRUE(session_->Problems().Has(ProblemKind::kSave));
    EXPECT_EQ(Records(kLogFileName).size(), 1u) << "the probe writes nothing";
}

// Whoever started the program learns from its exit status that the last state is not on
// the disk.
TEST_F(SessionTest, TheExitStatusSaysWhetherTheLastSaveFailed) {
    StartSession();
    EXPECT_EQ(session_->ExitStatus(), 0);
    fs::remove(kStateFileName);
    fs::create_directories(fs::path(kStateFileName) / "inside");
    session_->Window().close();
    EXPECT_EQ(session_->ExitStatus(), 1);
    session_.reset();

    fs::remove_all(kStateFileName);
    StartSession();
    session_->Window().close();
    EXPECT_EQ(session_->ExitStatus(), 0);
}

}  // namespace
}  // namespace otbor
