#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "storage/log_record.h"
#include "storage/state_file.h"
#include "storage/state_layout.h"
#include "tests/support/file_contents.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

using testing::FileSizeLimit;
using testing::ReadFile;
using testing::ScratchDirectory;

namespace fs = std::filesystem;

// A small tmpfs mounted over a test directory, for faults that a normal directory
// cannot show. Needs root; `error` says why it could not be mounted.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const fs::path& where) : where(where) {
        if (::geteuid() != 0) {
            error = "needs root to mount a tmpfs";
        } else if (::mount("tmpfs", where.c_str(), "tmpfs", 0, "size=64k") != 0) {
            error = std::string("mount failed: ") + std::strerror(errno);
        }
    }
    ~SmallFileSystem() {
        if (error.empty()) ::umount2(where.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool MakeReadOnly() {
        return ::mount("tmpfs", where.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") == 0;
    }

    fs::path where;
    std::string error;
};

std::set<std::string> FileNames(const fs::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        names.insert(entry.path().filename());
    }
    return names;
}

// Writes blocks into `file` until the file system is full.
void FillUp(const fs::path& file) {
    std::ofstream output(file, std::ios::binary);
    const std::string block(4096, 'x');
    while (output.write(block.data(), static_cast<std::streamsize>(block.size())) &&
           output.flush()) {
    }
}

// A state different from the one first saved, with a note that must not be lost.
ControlState ChangedStateWithNote() {
    ControlState state;
    state.T[1] = "99.9";
    state.Text = "заметка";
    state.Ch = true;
    return state;
}

void ExpectNoteKept(const ControlState& state) {
    EXPECT_TRUE(state.Ch);
    EXPECT_EQ(state.Text, "заметка");
}

TEST(SaveFailuresTest, FullDiskKeepsTheOldStateAndStillLogs) {
    ScratchDirectory directory;
    SmallFileSystem disk(directory.Path());
    if (!disk.error.empty()) GTEST_SKIP() << disk.error;

    ControlState fresh;
    ASSERT_EQ(SaveAndLog(fresh, directory.Path()), std::nullopt);
    const std::string oldState = ReadFile(directory.Path() / "mytunes.log");
    const std::string oldLog = ReadFile(directory.Path() / "mylog.log");
    FillUp(directory.Path() / "filler");

    // The record still fits in the log's last block: it is written, with the note.
    ControlState state = ChangedStateWithNote();
    const SaveProblem problem = SaveAndLog(state, directory.Path());
    EXPECT_EQ(problem, "Не удалось сохранить состояние в mytunes.log: нет места на диске.");
    EXPECT_EQ(ReadFile(directory.Path() / "mytunes.log"), oldState);
    EXPECT_EQ(ReadFile(directory.Path() / "mylog.log"), oldLog + LogRecord(ChangedStateWithNote()));
    EXPECT_FALSE(fs::exists(directory.Path() / "mytunes.log.tmp"));
    EXPECT_FALSE(state.Ch);

    fs::remove(directory.Path() / "filler");
    EXPECT_EQ(SaveAndLog(state, directory.Path()), std::nullopt);
    EXPECT_EQ(ReadFile(directory.Path() / "mytunes.log"), StateFileText(state));
}

TEST(SaveFailuresTest, ReadOnlyDirectoryKeepsTheOldState) {
    ScratchDirectory directory;
    ControlState fresh;
    std::optional<SmallFileSystem> disk;
    std::string reason;
    if (::geteuid() == 0) {
        // Root writes through any permission bits; only a read-only mount stops it.
        disk.emplace(directory.Path());
        if (!disk->error.empty()) GTEST_SKIP() << disk->error;
        ASSERT_EQ(SaveAndLog(fresh, directory.Path()), std::nullopt);
        if (!disk->MakeReadOnly())
            GTEST_SKIP() << "remount read-only failed: " << std::strerror(errno);
        reason = "файловая система доступна только для чтения";
    } else {
        ASSERT_EQ(SaveAndLog(fresh, directory.Path()), std::nullopt);
        fs::permissions(directory.Path(), fs::perms::owner_read | fs::perms::owner_exec);
        fs::permissions(directory.Path() / "mylog.log", fs::perms::owner_read);
        reason = "нет прав доступа";
    }
    const std::string oldState = ReadFile(directory.Path() / "mytunes.log");

    ControlState state = ChangedStateWithNote();
    const SaveProblem problem = SaveAndLog(state, directory.Path());
    EXPECT_EQ(problem, "Не удалось сохранить состояние в mytunes.log (" + reason +
                           ") и дописать запись в журнал mylog.log (" + reason + ").");
    EXPECT_EQ(ReadFile(directory.Path() / "mytunes.log"), oldState);
    ExpectNoteKept(state);
}

TEST(SaveFailuresTest, LogThatCannotBeOpenedIsReportedAfterTheStateIsSaved) {
    ScratchDirectory directory;
    fs::create_directory(directory.Path() / "mylog.log");
    ControlState state = ChangedStateWithNote();

    const SaveProblem problem = SaveAndLog(state, directory.Path());
    EXPECT_EQ(problem,
              "Состояние сохранено, но не удалось дописать запись в журнал mylog.log: "
              "это каталог.");
    EXPECT_EQ(ReadFile(directory.Path() / "mytunes.log").substr(0, 6), "99.9\r\n");
    ExpectNoteKept(state);
}

// Taken back with it is the line end that a log cut by a power cut was given first.
TEST(SaveFailuresTest, ARecordCutShortIsTakenBackFromTheLog) {
    for (const bool logEndsInsideALine : {false, true}) {
        ScratchDirectory directory;
        ControlState fresh;
        ASSERT_EQ(SaveAndLog(fresh, directory.Path()), std::nullopt);
        std::string oldLog = ReadFile(directory.Path() / "mylog.log");
        if (logEndsInsideALine) {
            oldLog += "00:00:15      55.0";
            testing::WriteFile(directory.Path() / "mylog.log", oldLog);
        }

        ControlState state = ChangedStateWithNote();
        SaveProblem problem;
        {
            // Room for the state file and for part of the next record only.
            const FileSizeLimit limit(oldLog.size() + 50);
            problem = SaveAndLog(state, directory.Path());
        }
        EXPECT_EQ(problem,
                  "Состояние сохранено, но не удалось дописать запись в журнал mylog.log: "
                  "файл слишком велик.")
            << logEndsInsideALine;
        EXPECT_EQ(ReadFile(directory.Path() / "mylog.log"), oldLog) << logEndsInsideALine;
        ExpectNoteKept(state);
    }
}

TEST(SaveFailuresTest, MissingDirectory) {
    ScratchDirectory directory;
    ControlState state;
    const SaveProblem problem = SaveAndLog(state, directory.Path() / "absent");
    EXPECT_EQ(problem,
              "Не удалось сохранить состояние в mytunes.log (нет такого файла или устройства) и "
              "дописать запись в журнал mylog.log (нет такого файла или устройства).");
    EXPECT_FALSE(fs::exists(directory.Path() / "absent"));
}

// The state file and the log record fail or succeed each on its own.
TEST(SaveFailuresTest, TheStateAndTheRecordAreSavedIndependently) {
    const struct {
        const char* name;
        bool stateBlocked;
        bool logBlocked;
        const char* problem;
    } cases[] = {
        {"both saved", false, false, nullptr},
        {"state file blocked", true, false,
         "Не удалось сохранить состояние в mytunes.log: это каталог."},
        {"log blocked", false, true,
         "Состояние сохранено, но не удалось дописать запись в журнал mylog.log: это каталог."},
        {"both blocked", true, true,
         "Не удалось сохранить состояние в mytunes.log (это каталог) и дописать запись в журнал "
         "mylog.log (это каталог)."},
    };
    for (const auto& c : cases) {
        ScratchDirectory directory;
        // A folder with something in it can be neither replaced nor appended to.
        if (c.stateBlocked) fs::create_directories(directory.Path() / "mytunes.log" / "inside");
        if (c.logBlocked) fs::create_directories(directory.Path() / "mylog.log" / "inside");
        ControlState state = ChangedStateWithNote();
        const std::string stateText = StateFileText(state);
        const std::string record = LogRecord(state);

        const SaveProblem problem = SaveAndLog(state, directory.Path());
        EXPECT_EQ(problem, c.problem ? SaveProblem(c.problem) : std::nullopt) << c.name;
        if (c.stateBlocked) {
            EXPECT_TRUE(fs::exists(directory.Path() / "mytunes.log" / "inside")) << c.name;
        } else {
            EXPECT_EQ(ReadFile(directory.Path() / "mytunes.log"), stateText) << c.name;
        }
        if (!c.logBlocked) {
            EXPECT_EQ(ReadFile(directory.Path() / "mylog.log"), record) << c.name;
        }
        EXPECT_EQ(state.Ch, c.logBlocked) << c.name << ": the note waits for a record";
        EXPECT_FALSE(fs::exists(directory.Path() / "mytunes.log.tmp")) << c.name;
    }
}

// At start the program learns, without writing anything, whether a save would fail.
TEST(SaveFailuresTest, AProbeFindsWhatASaveWouldMeetAndWritesNothing) {
    const auto readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                          fs::perms::others_exec;
    const struct {
        const char* name;
        std::function<void(const fs::path&)> prepare;
        const char* problem;
    } cases[] = {
        {"a fresh directory", [](const fs::path&) {}, nullptr},
        {"earlier files the user may write",
         [](const fs::path& dir) {
             ControlState state;
             SaveAndLog(state, dir);
             fs::permissions(dir / "mylog.log", fs::perms::all);
         },
         nullptr},
        {"a log anyone may write in a read-only directory",
         [&](const fs::path& dir) {
             ControlState state;
             SaveAndLog(state, dir);
             fs::permissions(dir / "mylog.log", fs::perms::all);
             fs::permissions(dir, readOnly);
         },
         "Не удастся сохранить состояние в mytunes.log: нет прав доступа."},
        {"a read-only directory",
         [&](const fs::path& dir) { fs::permissions(dir, readOnly); },
         "Не удастся сохранить состояние в mytunes.log (нет прав доступа) и дописать запись в "
         "журнал mylog.log (нет прав доступа)."},
        {"a log that may not be written",
         [](const fs::path& dir) { testing::WriteFile(dir / "mylog.log", "old\r\n"); },
         "Не удастся дописать запись в журнал mylog.log: нет прав доступа."},
        // A record must know whether the log ends a line, so it reads the last byte.
        {"a log that may be written but not read",
         [](const fs::path& dir) {
             testing::WriteFile(dir / "mylog.log", "old\r\n");
             fs::permissions(dir / "mylog.log", fs::perms::owner_read | fs::perms::owner_write |
                                                    fs::perms::others_write);
         },
         "Не удастся дописать запись в журнал mylog.log: нет прав доступа."},
        {"a pipe in the log's place",
         [](const fs::path& dir) { ASSERT_EQ(::mkfifo((dir / "mylog.log").c_str(), 0600), 0); },
         "Не удастся дописать запись в журнал mylog.log: это канал (FIFO), а не обычный файл."},
        {"a link in the log's place",
         [](const fs::path& dir) {
             testing::WriteFile(dir / "elsewhere.log", "old\r\n");
             fs::create_symlink(dir / "elsewhere.log", dir / "mylog.log");
         },
         "Не удастся дописать запись в журнал mylog.log: это символическая ссылка, а в свой файл "
         "программа по ссылке не пишет."},
        {"folders in the files' places",
         [](const fs::path& dir) {
             fs::create_directory(dir / "mytunes.log");
             fs::create_directory(dir / "mylog.log");
         },
         "Не удастся сохранить состояние в mytunes.log (это каталог) и дописать запись в журнал "
         "mylog.log (это каталог)."},
    };
    for (const auto& c : cases) {
        ScratchDirectory scratch;
        const fs::path dir = scratch / "work";
        fs::create_directory(dir);
        fs::permissions(scratch.Path(), fs::perms::all);
        fs::permissions(dir, fs::perms::all);
        c.prepare(dir);
        const std::set<std::string> before = FileNames(dir);

        SaveProblem problem;
        {
            const testing::OrdinaryUser user;
            problem = ProbeSave(dir);
        }
        EXPECT_EQ(problem, c.problem ? SaveProblem(c.problem) : std::nullopt) << c.name;
        EXPECT_EQ(FileNames(dir), before) << c.name;
    }
    EXPECT_EQ(ProbeSave("/nonexistent-otbor-directory"),
              "Не удастся сохранить состояние в mytunes.log (нет такого файла или устройства) и "
              "дописать запись в журнал mylog.log (нет такого файла или устройства).");
}

}  // namespace
}  // namespace otbor
