#include "sim/stage_follower.h"

#include <gtest/gtest.h>

#include <fstream>

#include "storage/log_event.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"

namespace otbor::sim {
namespace {

void Append(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::app) << text;
}

// The run program's stages as otbor logs them: only the events of kind "stage" added
// since the follower started, each by its name, whatever else the log holds.
TEST(StageFollowerTest, TellsTheStagesBegunInOtborsLogSinceItStarted) {
    const testing::ScratchDirectory dir;
    const std::filesystem::path log = dir / "mylog.log";
    testing::WriteFile(log, "#! 00:10:00 stage Головы: an earlier run's\r\n");
    StageFollower follower(log);
    EXPECT_TRUE(follower.ReadNew().empty());
    Append(log, "00:40:02 1 78.125 78.25 713 0.95 0.95 228 228 0 \r\n");
    Append(log, LogEventLine("00:40:03", LogEventKind::HeaterPermitted, "нагрев разрешён"));
    Append(log, "#! 00:40:05 stage Тело: головы отобраны\r\n#! 00:40:05 stage Хво");
    EXPECT_EQ(follower.ReadNew(), std::vector<std::string>{"Тело"});
    Append(log, "сты: колонна истощена\r\n");
    EXPECT_EQ(follower.ReadNew(), std::vector<std::string>{"Хвосты"});
}

}  // namespace
}  // namespace otbor::sim
