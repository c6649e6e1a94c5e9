#include "common/realtime_priority.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <stdexcept>
#include <thread>

namespace otbor {
namespace {

int Policy() { return sched_getscheduler(0) & ~SCHED_RESET_ON_FORK; }

TEST(RunAtOrdinaryPriorityTest, AnOrdinaryThreadRunsTheWorkInPlace) {
    std::thread::id ranOn;
    RunAtOrdinaryPriority([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

// The event-loop thread at SCHED_FIFO, as --realtime leaves it.
TEST(RunAtOrdinaryPriorityTest, ARealtimeThreadWaitsWhileAnOrdinaryOneWorks) {
    bool granted = false;
    int workPolicy = -1;
    int callerPolicyAfter = -1;
    bool failurePassedOn = false;
    std::thread realtime([&] {
        const sched_param priority{.sched_priority = kRealtimePriority};
        granted = sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &priority) == 0;
        if (!granted) return;
        RunAtOrdinaryPriority([&] { workPolicy = Policy(); });
        callerPolicyAfter = Policy();
        try {
            RunAtOrdinaryPriority([] { throw std::runtime_error("unreadable"); });
        } catch (const std::runtime_error&) {
            failurePassedOn = true;
        }
    });
    realtime.join();
    if (!granted) GTEST_SKIP() << "no right to SCHED_FIFO here";
    EXPECT_EQ(workPolicy, SCHED_OTHER);
    EXPECT_EQ(callerPolicyAfter, SCHED_FIFO);
    EXPECT_TRUE(failurePassedOn);
}

}  // namespace
}  // namespace otbor
