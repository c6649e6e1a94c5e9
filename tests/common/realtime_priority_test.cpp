#include "common/realtime_priority.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace otbor {
namespace {

int Policy(pid_t thread) { return sched_getscheduler(thread) & ~SCHED_RESET_ON_FORK; }

// The priority goes to the thread named, the valve's timing thread, and to no other:
// the window's thread that asks stays ordinary.
TEST(RealtimePriorityTest, TheThreadNamedGetsItAndTheCallerStaysOrdinary) {
    // Never the machine's own RealtimeKit.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/otbor-test-system-bus", 1);
    std::atomic<pid_t> worker = 0;
    std::atomic<bool> done = false;
    std::thread waiting([&] {
        worker = gettid();
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (worker == 0) std::this_thread::yield();

    const RealtimeOutcome outcome = RequestRealtimePriority(worker);
    const int workerPolicy = Policy(worker);
    done = true;
    waiting.join();
    if (outcome.grant == RealtimeGrant::kRefused) {
        EXPECT_TRUE(outcome.refusal.starts_with("otbor: приоритет реального времени")) << outcome.refusal;
        GTEST_SKIP() << "no right to SCHED_FIFO here: " << outcome.refusal;
    }
    EXPECT_EQ(outcome.grant, RealtimeGrant::kDirect);
    EXPECT_EQ(workerPolicy, SCHED_FIFO);
    EXPECT_EQ(Policy(0), SCHED_OTHER);
}

}  // namespace
}  // namespace otbor
