// How long otbor-mqtt waits before it tries the broker again: soon after a broker that
// could not be reached, ever more rarely after one that refused, and from the start
// again after a connection.

#include <gtest/gtest.h>

#include <vector>

#include "mqtt/retry_delay.h"

namespace {

using otbor::mqtt::RetryDelay;
using Failure = RetryDelay::Failure;

// An attempt that failed, or one the broker had accepted before it was lost.
struct Step {
    Step(Failure failure, bool wasConnected = false) : failure(failure), wasConnected(wasConnected) {}
    Failure failure;
    bool wasConnected;
};

TEST(RetryDelay, GrowsCappedByTheFailureAndStartsAgainAfterAConnection) {
    constexpr auto kUnreachable = Failure::kUnreachable;
    constexpr auto kRefused = Failure::kRefused;
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<int> seconds;  // the delay after each failure
    };
    const Case cases[] = {
        {"a broker away is tried every few seconds at most",
         {kUnreachable, kUnreachable, kUnreachable, kUnreachable, kUnreachable, kUnreachable},
         {1, 2, 4, 5, 5, 5}},
        {"a refusal grows up to a minute",
         {kRefused, kRefused, kRefused, kRefused, kRefused, kRefused, kRefused, kRefused},
         {1, 2, 4, 8, 16, 32, 60, 60}},
        {"a connection starts the count again", {kRefused, kRefused, kRefused, {kUnreachable, true}, kUnreachable},
         {1, 2, 4, 1, 2}},
        {"a broker back after refusals is still tried soon", {kRefused, kRefused, kRefused, kRefused, kUnreachable},
         {1, 2, 4, 8, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RetryDelay delay;
        std::vector<int> seconds;
        for (const Step& step : c.steps) {
            seconds.push_back(static_cast<int>(delay.After(step.failure, step.wasConnected).count()));
        }
        EXPECT_EQ(seconds, c.seconds);
    }
}

}  // namespace
