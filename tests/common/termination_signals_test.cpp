#include "common/termination_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

#include "tests/support/file_contents.h"
#include "tests/support/process_threads.h"
#include "tests/support/wait_for.h"

namespace otbor {
namespace {

using namespace std::chrono_literals;

// A program forked and started by a library, as libdbus starts dbus-launch where there is
// no session bus: were the signals still held in it, `kill` could not end it.
TEST(TerminationSignalsTest, AProgramForkedWhileTheyAreHeldReceivesThem) {
    HoldTerminationSignals();
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    const bool started = testing::WaitFor(
        [&] { return testing::ReadFile("/proc/" + std::to_string(child) + "/comm") == "sleep\n"; }, 10s);
    const std::uint64_t childBlocks = testing::BlockedSignals(child);
    const std::uint64_t ownBlocks = testing::BlockedSignals(::getpid());
    ::kill(child, SIGTERM);
    int status = 0;
    const bool ended = testing::WaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 10s);
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGHUP, SIGINT, SIGTERM}) sigaddset(&held, signal);
    pthread_sigmask(SIG_UNBLOCK, &held, nullptr);

    ASSERT_TRUE(started);
    EXPECT_EQ(ownBlocks & testing::kTerminationSignalBits, testing::kTerminationSignalBits);
    EXPECT_EQ(childBlocks & testing::kTerminationSignalBits, 0u);
    EXPECT_TRUE(ended && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
}

}  // namespace
}  // namespace otbor
