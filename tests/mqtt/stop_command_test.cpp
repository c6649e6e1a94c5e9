// The phone's button as otbor-mqtt takes it: only a press with its mark, once per mark,
// handed to otbor in the data directory; anything else refused and said.

#include <gtest/gtest.h>

#include <variant>

#include "common/phone_stop_file.h"
#include "mqtt/stop_command.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"

namespace {

using namespace otbor;
using namespace otbor::mqtt;
using otbor::testing::ReadFile;
using otbor::testing::ScratchDirectory;
using otbor::testing::WriteFile;

using Marks = std::vector<std::string>;

Marks MarksIn(const ScratchDirectory& dir) { return std::get<Marks>(ReadPhoneStops(dir.Path())); }

TEST(StopButton, OnlyAPressWithItsMarkIsTakenAndTheRefusalQuotesItCleaned) {
    struct Case {
        std::string payload;
        const char* said;  // in the journal's line
    };
    const Case cases[] = {
        {"STOP", "нет метки нажатия"},
        {"PRESS", "«PRESS»"},
        {"stop 2025-05-01T12:00:00", "нужно «STOP МЕТКА»"},
        {"STOP 1 2", "нужно «STOP МЕТКА»"},
        {"STOP ", "нужно «STOP МЕТКА»"},
        {"START 1", "нужно «STOP МЕТКА»"},
        {"STOP a\x01\x1b[31mb", "«STOP a  [31mb»"},
        {"STOP \xea\xee\xeb", "«STOP    »"},
        {"", "«»"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        const ScratchDirectory dir;
        const std::string line = StopButton(dir.Path()).Press(c.payload);
        EXPECT_TRUE(line.starts_with("команда кнопки «Остановить нагрев и отбор» отклонена")) << line;
        EXPECT_NE(line.find(c.said), std::string::npos) << line;
        EXPECT_FALSE(std::filesystem::exists(dir / kPhoneStopFileName)) << "nothing reaches otbor";
    }
}

// A press the broker kept and gives again at the next connection, or one sent twice,
// is handed on once; the marks outlast otbor-mqtt, which keeps the latest few.
TEST(StopButton, EachMarkIsHandedOnOnceTheLatestFirst) {
    const ScratchDirectory dir;
    const std::string first = "STOP 2025-05-01T12:00:00.000001+03:00";
    EXPECT_NE(StopButton(dir.Path()).Press(first).find("передано otbor"), std::string::npos);
    EXPECT_EQ(MarksIn(dir), Marks{"2025-05-01T12:00:00.000001+03:00"});
    const std::string again = StopButton(dir.Path()).Press(first);
    EXPECT_NE(again.find("не выполняется"), std::string::npos) << again;
    EXPECT_EQ(MarksIn(dir).size(), 1u);

    StopButton button(dir.Path());
    for (int press = 2; press <= 40; ++press) button.Press("STOP " + std::to_string(press));
    const Marks marks = MarksIn(dir);
    ASSERT_EQ(marks.size(), kKeptPhoneStops);
    EXPECT_EQ(marks.front(), "40");
    EXPECT_NE(button.Press("STOP 39").find("не выполняется"), std::string::npos);
}

// A damaged file must not keep the stop from otbor: it is replaced by the press.
TEST(StopButton, ADamagedFileIsReplacedByThePress) {
    const ScratchDirectory dir;
    WriteFile(dir / kPhoneStopFileName, "garbage\n");
    const std::string line = StopButton(dir.Path()).Press("STOP 7");
    EXPECT_NE(line.find("передано otbor"), std::string::npos) << line;
    EXPECT_NE(line.find("он заменён"), std::string::npos) << line;
    EXPECT_EQ(MarksIn(dir), Marks{"7"});
}

}  // namespace
