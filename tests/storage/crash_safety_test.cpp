/*
 * A forked child saves two states in turn while the parent kills it at a random moment, then
 * checks that the state file holds one of the two texts whole. This is repeated in one directory,
 * so each new child starts from whatever the last kill left. A second test plants a symlink under
 * the temporary file's name and checks that a save does not write through it.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "storage/state_file.h"
#include "storage/state_layout.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

using testing::ReadFile;
using testing::ScratchDirectory;
using testing::WriteFile;

namespace fs = std::filesystem;

ControlState StateWithTemperature(const char* temperature, int alarmVolume) {
    ControlState state;
    state.T[1] = temperature;
    MoveSpinner(state, 4, alarmVolume);
    return state;
}

std::set<std::string> FileNames(const fs::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.insert(entry.path().filename());
    return names;
}

// Saves two different states in turn until it is killed. Once the file has been
// replaced for the first time it says so on `started`.
[[noreturn]] void SaveForever(const fs::path& directory, ControlState first, ControlState second,
                              int started) {
    // The parent has already saved `first`, so saving `second` here is a real change of content
    // before the byte is sent.
    SaveAndLog(second, directory);
    const char byte = 1;
    // _exit skips the exit handlers and stream buffers inherited from the parent, which would
    // otherwise run or be flushed twice.
    if (::write(started, &byte, 1) != 1) ::_exit(1);
    for (;;) {
        SaveAndLog(first, directory);
        SaveAndLog(second, directory);
    }
}

TEST(CrashSafetyTest, AKilledSaveLeavesTheOldOrTheNewCompleteStateFile) {
    constexpr int kKills = 250;
    ScratchDirectory directory;
    const ControlState first = StateWithTemperature("11.111", 1230);
    const ControlState second = StateWithTemperature("22.222", 4560);
    const std::string firstText = StateFileText(first);
    const std::string secondText = StateFileText(second);
    // A copy to save from, since `first` is const and is still needed unchanged for each child.
    ControlState initial = first;
    ASSERT_EQ(SaveAndLog(initial, directory.Path()), std::nullopt);

    // The fixed seed repeats the sequence of delays, though where in a save a kill lands still
    // depends on scheduling.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> delayMicroseconds(0, 2000);
    int killsLeavingFirst = 0;
    int killsLeavingSecond = 0;
    int leftovers = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        int started[2];
        ASSERT_EQ(::pipe(started), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The call never returns, so the child cannot run on into the parent's checks.
        if (child == 0) SaveForever(directory.Path(), first, second, started[1]);

        char byte = 0;
        // Blocks until the child's first save is done, so the delay is spent among saves and not
        // on starting the process.
        const bool childStarted = ::read(started[0], &byte, 1) == 1;
        ::close(started[0]);
        ::close(started[1]);
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        // kill only sends the signal. Once waitpid returns the child is gone, so nothing can
        // change the files while they are read, and no zombie is left.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(childStarted && WIFSIGNALED(status)) << "the saver stopped on its own";

        const std::string content = ReadFile(directory.Path() / "mytunes.log");
        ASSERT_TRUE(content == firstText || content == secondText)
            << "kill " << kill << " left " << content.size() << " bytes";
        ++(content == firstText ? killsLeavingFirst : killsLeavingSecond);

        // A kill may leave the temporary file of the save it stopped, never more.
        std::set<std::string> names = FileNames(directory.Path());
        // erase gives 1 or 0, which counts the leftovers. The name leaves only the set: the file
        // stays on disk, and the next child's first save has to cope with it.
        leftovers += static_cast<int>(names.erase("mytunes.log.tmp"));
        EXPECT_EQ(names, (std::set<std::string>{"mylog.log", "mytunes.log"})) << "kill " << kill;
    }
    // The counts go into the test report without being checked, because how the kills divide
    // depends on timing.
    RecordProperty("kills", kKills);
    RecordProperty("kills_leaving_the_first_state", killsLeavingFirst);
    RecordProperty("kills_leaving_the_second_state", killsLeavingSecond);
    RecordProperty("kills_leaving_a_temporary_file", leftovers);
}

TEST(CrashSafetyTest, ALeftoverTemporaryFileIsReplacedNotWrittenThrough) {
    ScratchDirectory directory;
    // The target lies outside the directory being saved to, so its text can change only if the
    // save follows the link.
    const fs::path elsewhere = directory.Path() / "elsewhere";
    WriteFile(elsewhere, "keep me");
    fs::create_directory(directory.Path() / "work");
    fs::create_symlink(elsewhere, directory.Path() / "work" / "mytunes.log.tmp");

    ControlState state;
    ASSERT_EQ(SaveAndLog(state, directory.Path() / "work"), std::nullopt);
    EXPECT_EQ(ReadFile(elsewhere), "keep me");
    EXPECT_EQ(ReadFile(directory.Path() / "work" / "mytunes.log"), StateFileText(state));
    // symlink_status looks at the link itself, so even a link whose target was missing would be
    // noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(directory.Path() / "work" / "mytunes.log.tmp")));
}

}  // namespace
}  // namespace otbor
