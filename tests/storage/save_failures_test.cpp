#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "storage/state_file.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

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

TEST(SaveFailuresTest, FullDiskKeepsTheOldStateAndTheNote) {
    ScratchDirectory directory;
    SmallFileSystem disk(directory.Path());
    if (!disk.error.empty()) GTEST_SKIP() << disk.error;

    ControlState fresh;
    ASSERT_EQ(SaveAndLog(fresh, directory.Path()), std::nullopt);
    const std::string oldState = ReadFile(directory.Path() / "mytunes.log");
    const std::string oldLog = ReadFile(directory.Path() / "mylog.log");
    FillUp(directory.Path() / "filler");

    ControlState state = ChangedStateWithNote();
    const SaveProblem problem = SaveAndLog(state, directory.Path());
    EXPECT_EQ(problem, "Не удалось сохранить состояние в mytunes.log: нет места на диске.");
    EXPECT_EQ(ReadFile(directory.Path() / "mytunes.log"), oldState);
    EXPECT_EQ(ReadFile(directory.Path() / "mylog.log"), oldLog) << "no record without the state";
    EXPECT_FALSE(fs::exists(directory.Path() / "mytunes.log.tmp"));
    ExpectNoteKept(state);

    fs::remove(directory.Path() / "filler");
    EXPECT_EQ(SaveAndLog(state, directory.Path()), std::nullopt);
    EXPECT_NE(ReadFile(directory.Path() / "mylog.log").find("заметка"), std::string::npos);
    EXPECT_FALSE(state.Ch);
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
        reason = "нет прав доступа";
    }
    const std::string oldState = ReadFile(directory.Path() / "mytunes.log");

    ControlState state = ChangedStateWithNote();
    const SaveProblem problem = SaveAndLog(state, directory.Path());
    EXPECT_EQ(problem, "Не удалось сохранить состояние в mytunes.log: " + reason + ".");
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

// Restores the file size limit and the signal it raises when the test ends.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old);
        oldHandler = ::signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit fails with EFBIG
        rlimit limit = old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old);
        ::signal(SIGXFSZ, oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old{};
    sighandler_t oldHandler;
};

TEST(SaveFailuresTest, ARecordCutShortIsTakenBackFromTheLog) {
    ScratchDirectory directory;
    ControlState fresh;
    ASSERT_EQ(SaveAndLog(fresh, directory.Path()), std::nullopt);
    const std::string oldLog = ReadFile(directory.Path() / "mylog.log");

    ControlState state = ChangedStateWithNote();
    SaveProblem problem;
    {
        // Room for the state file and for part of the next record only.
        const FileSizeLimit limit(oldLog.size() + 50);
        problem = SaveAndLog(state, directory.Path());
    }
    EXPECT_EQ(problem,
              "Состояние сохранено, но не удалось дописать запись в журнал mylog.log: "
              "файл слишком велик.");
    EXPECT_EQ(ReadFile(directory.Path() / "mylog.log"), oldLog);
    ExpectNoteKept(state);
}

TEST(SaveFailuresTest, MissingDirectory) {
    ScratchDirectory directory;
    ControlState state;
    const SaveProblem problem = SaveAndLog(state, directory.Path() / "absent");
    EXPECT_EQ(problem, "Не удалось сохранить состояние в mytunes.log: нет такого файла или устройства.");
    EXPECT_FALSE(fs::exists(directory.Path() / "absent"));
}

TEST(SaveFailuresTest, StateFileThatIsAFolderIsReported) {
    ScratchDirectory directory;
    fs::create_directories(directory.Path() / "mytunes.log" / "inside");
    ControlState state;
    EXPECT_EQ(SaveAndLog(state, directory.Path()),
              "Не удалось сохранить состояние в mytunes.log: это каталог.");
    EXPECT_TRUE(fs::exists(directory.Path() / "mytunes.log" / "inside"));
    EXPECT_FALSE(fs::exists(directory.Path() / "mylog.log"));
}

}  // namespace
}  // namespace otbor
