#include "common/wakeup_latency_limit.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <optional>

#include "tests/support/ordinary_user.h"

namespace otbor {
namespace {

using namespace std::chrono_literals;

// Whether this process, as its effective user, may write the device.
bool MayWriteTheDevice() { return ::faccessat(AT_FDCWD, WakeupLatencyLimit::kDevice, W_OK, AT_EACCESS) == 0; }

// The limit the kernel keeps now: the least of every request made.
std::optional<std::int32_t> KernelLimit() {
    const int fd = ::open(WakeupLatencyLimit::kDevice, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::int32_t microseconds = 0;
    const bool read = ::read(fd, &microseconds, sizeof microseconds) == sizeof microseconds;
    ::close(fd);
    return read ? std::optional(microseconds) : std::nullopt;
}

// Where the device may be written (as root), the request holds while the object lives.
TEST(WakeupLatencyLimitTest, TheKernelKeepsTheLimitWhileItLives) {
    if (!MayWriteTheDevice()) {
        GTEST_SKIP() << WakeupLatencyLimit::kDevice << " may not be written here";
    }
    const WakeupLatencyLimit limit(7us);
    ASSERT_TRUE(limit.Held());
    ASSERT_TRUE(KernelLimit().has_value());
    EXPECT_LE(*KernelLimit(), 7);
}

// An operator who may not make the request runs on without it.
TEST(WakeupLatencyLimitTest, WhoMayNotAskHoldsNothing) {
    const testing::OrdinaryUser user;
    if (MayWriteTheDevice()) GTEST_SKIP() << "this user may write the device";
    const WakeupLatencyLimit limit(0us);
    EXPECT_FALSE(limit.Held());
}

}  // namespace
}  // namespace otbor
