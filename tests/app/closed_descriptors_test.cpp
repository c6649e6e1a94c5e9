// The built program started with some of its standard descriptors closed: the files it
// opens first (its data directory, the valve's port, the socket to its guard) must not
// take their numbers, or its stdout and stderr would write into them.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "devices/trace_line.h"
#include "tests/app/program_under_test.h"
#include "tests/support/closed_descriptors.h"
#include "tests/support/file_contents.h"
#include "tests/support/process_threads.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/wait_for.h"

namespace otbor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ClosedDescriptorsTest : public ::testing::TestWithParam<ClosedDescriptors> {
protected:
    const ScratchDirectory scratch_;
    const fs::path& dir_ = scratch_.Path();
};

INSTANTIATE_TEST_SUITE_P(Closed, ClosedDescriptorsTest, ::testing::ValuesIn(kClosedDescriptors),
                         ClosedDescriptorsName);

// The program tells its problems on stderr from the start (the trace is one), so a
// stderr on the guard's socket would be read there as the end of the program, and the
// guard would write the port after the orderly end.
TEST_P(ClosedDescriptorsTest, TheProgramRunsAndEndsInOrderWithItsTextOnNeitherThePortNorTheGuard) {
    const std::vector<int>& closed = GetParam().descriptors;
    const pid_t pid = StartProgram(dir_, nullptr, {}, [&] { CloseDescriptors(closed); });
    ASSERT_GT(pid, 0);
    WaitUntilStarted(dir_);
    const pid_t guard = ChildNamed(pid, "otbor-guard");
    ASSERT_NE(guard, 0) << "no guard ran beside the program";
    for (const int descriptor : closed) {
        EXPECT_EQ(DescriptorTarget(pid, descriptor), "/dev/null") << "descriptor " << descriptor;
    }
    ASSERT_TRUE(TerminatesCleanly(pid));
    const std::string trace = ReadFile(dir_ / "trace.txt");
    EXPECT_TRUE(WaitFor([&] { return Ended(guard); }, 10s)) << "the guard did not end";
    EXPECT_EQ(ReadFile(dir_ / "trace.txt"), trace) << "the guard wrote after the orderly end";
    const auto lines = Split(trace, "\n");
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        const auto written = ParseTraceLine(line);
        EXPECT_TRUE(written && written->value == 0) << "«" << line << "» in\n" << trace;
    }
}

}  // namespace
}  // namespace otbor::testing
