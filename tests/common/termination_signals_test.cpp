#include "common/termination_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/file_contents.h"
#include "tests/support/process_threads.h"
#include "tests/support/wait_for.h"

extern char** environ;

namespace otbor {
namespace {

using namespace std::chrono_literals;

char sleepProgram[] = "/bin/sleep";
char sleepTime[] = "60";
char* sleepArguments[] = {sleepProgram, sleepTime, nullptr};

sigset_t TerminationSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGHUP, SIGINT, SIGTERM}) sigaddset(&set, signal);
    return set;
}

// The ways a library starts a program; each returns the child's pid.
pid_t Forked() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::execv(sleepProgram, sleepArguments);
        ::_exit(127);
    }
    return child;
}

// As libdbus starts dbus-launch: SIGCHLD held around the fork, and the thread's own
// mask put back in the child, undoing whatever a fork handler let through.
pid_t ForkedPuttingTheThreadsMaskBack() {
    sigset_t child;
    sigset_t threads;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    pthread_sigmask(SIG_BLOCK, &child, &threads);
    const pid_t pid = ::fork();
    if (pid == 0) {
        sigprocmask(SIG_SETMASK, &threads, nullptr);
        ::execv(sleepProgram, sleepArguments);
        ::_exit(127);
    }
    pthread_sigmask(SIG_SETMASK, &threads, nullptr);
    return pid;
}

// Through clone without fork handlers, as glibc's posix_spawn and QProcess start one.
pid_t Spawned() {
    pid_t child = -1;
    return ::posix_spawn(&child, sleepProgram, nullptr, nullptr, sleepArguments, environ) == 0 ? child : -1;
}

// The signals as the child's kill would meet them, and whether SIGTERM ended it.
struct ChildSignals {
    std::uint64_t blocked = ~0ull;
    bool endedBySigterm = false;
};

ChildSignals StartAndEnd(const std::function<pid_t()>& start) {
    ChildSignals seen;
    const pid_t child = start();
    if (child <= 0) return seen;
    const bool execed = testing::WaitFor(
        [&] { return testing::ReadFile("/proc/" + std::to_string(child) + "/comm") == "sleep\n"; }, 10s);
    if (execed) seen.blocked = testing::BlockedSignals(child);
    ::kill(child, SIGTERM);
    int status = 0;
    const bool ended = testing::WaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 10s);
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    seen.endedBySigterm = ended && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
    return seen;
}

// A program started later, on any thread and in any way (a library's: libdbus starts
// dbus-launch from Qt's D-Bus thread where there is no session bus), must be one that
// `kill` ends. The signals come blocked from the starter, as a program may be left.
TEST(TerminationSignalsTest, AProgramStartedAnyWayOnAnyThreadReceivesThem) {
    const sigset_t termination = TerminationSet();
    pthread_sigmask(SIG_BLOCK, &termination, nullptr);
    CatchTerminationSignals("otbor_common_tests");
    EXPECT_EQ(testing::BlockedSignals(::getpid()) & testing::kTerminationSignalBits, 0u);
    const struct {
        const char* way;
        std::function<pid_t()> start;
    } ways[] = {
        {"fork", Forked},
        {"fork putting the thread's mask back", ForkedPuttingTheThreadsMaskBack},
        {"posix_spawn", Spawned},
    };
    for (const auto& way : ways) {
        for (const bool onAThread : {false, true}) {
            SCOPED_TRACE(std::string(way.way) + (onAThread ? " on a thread" : " on the main thread"));
            ChildSignals seen;
            if (onAThread) {
                std::thread([&] { seen = StartAndEnd(way.start); }).join();
            } else {
                seen = StartAndEnd(way.start);
            }
            EXPECT_EQ(seen.blocked & testing::kTerminationSignalBits, 0u);
            EXPECT_TRUE(seen.endedBySigterm);
        }
    }
}

// Sent before the program could take it (held across the exec by the starter), the
// signal waits to be taken instead of ending the program.
TEST(TerminationSignalsTest, OneThatCameBeforeTheyWereCaughtWaitsToBeTaken) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a process of its own, not yet caught
    EXPECT_EXIT(
        {
            const sigset_t termination = TerminationSet();
            pthread_sigmask(SIG_BLOCK, &termination, nullptr);
            ::raise(SIGTERM);
            const bool before = TerminationSignalPending();
            CatchTerminationSignals("otbor_common_tests");
            ::_exit(!before && TerminationSignalPending() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace otbor
