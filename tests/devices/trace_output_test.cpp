#include "devices/trace_output.h"

#include <sys/stat.h>

#include <chrono>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "devices/valve_outputs.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

std::vector<std::string> Lines(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct TraceLine {
    double seconds;
    int value;
};

// Fails the test on a line that is not "<seconds with 6 decimals> <byte>".
TraceLine ParseTraceLine(const std::string& line) {
    static const std::regex kFormat(R"(([0-9]+\.[0-9]{6}) ([0-9]{1,3}))");
    std::smatch match;
    EXPECT_TRUE(std::regex_match(line, match, kFormat)) << "trace line \"" << line << "\"";
    if (match.empty()) return {-1.0, -1};
    return {std::stod(match[1]), std::stoi(match[2])};
}

TEST(TraceOutputTest, OneTimedLinePerWriteAndNothingOnDestruction) {
    const testing::ScratchDirectory dir;
    const auto file = dir / "valve.txt";
    const std::vector<std::uint8_t> written = {1, 0, 1, 0, 255};
    {
        const auto origin = std::chrono::steady_clock::now() - 15s;
        const auto output = OpenValveOutput(PortSpec{PortKind::kTrace, file, 0}, origin);
        ASSERT_TRUE(output->IsOpen()) << output->Problem();
        EXPECT_EQ(output->Problem(), "");
        ASSERT_EQ(Lines(file).size(), 1u) << "opening writes the valve closed";
        for (std::size_t i = 0; i < written.size(); ++i) {
            EXPECT_TRUE(output->Write(written[i]));
            EXPECT_EQ(Lines(file).size(), i + 2) << "each write reaches the file at once";
        }
    }
    std::vector<std::string> lines = Lines(file);
    ASSERT_EQ(lines.size(), written.size() + 1) << "destroying the output adds no line";
    EXPECT_EQ(ParseTraceLine(lines.front()).value, 0) << "the start write";
    lines.erase(lines.begin());
    double previous = 15.0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const TraceLine line = ParseTraceLine(lines[i]);
        EXPECT_EQ(line.value, written[i]) << "line " << i;
        EXPECT_GE(line.seconds, previous) << "times count from the origin and never go back";
        previous = line.seconds;
    }
}

// A run killed in the middle of a pulse leaves the valve open; the next start closes it
// before anything else, without waiting for a cycle to give an open time.
TEST(TraceOutputTest, OpeningClosesTheValveThatAKilledRunLeftOpen) {
    const testing::ScratchDirectory dir;
    const auto file = dir / "valve.txt";
    std::ofstream(file) << "12.500000 1\n";

    const auto output = OpenValveOutput(*ParsePortSpec("trace:" + file.string()));
    ASSERT_TRUE(output->IsOpen()) << output->Problem();

    const auto lines = Lines(file);
    ASSERT_EQ(lines.size(), 2u) << "exactly one write at start";
    const TraceLine start = ParseTraceLine(lines[1]);
    EXPECT_EQ(start.value, 0);
    EXPECT_LT(start.seconds, 5.0) << "written when the output opens, not at a later tick";
}

TEST(TraceOutputTest, AFailedStartWriteIsReportedAtOnce) {
    const testing::ScratchDirectory dir;
    const testing::FullFile full(dir / "valve.txt");
    const auto output = OpenValveOutput(*ParsePortSpec("trace:" + full.Path().string()));
    EXPECT_TRUE(output->IsOpen());
    EXPECT_EQ(output->Problem(),
              "не удалось записать в файл трассировки " + full.Path().string() + ": файл слишком велик");
}

TEST(TraceOutputTest, AppendsToAnExistingFile) {
    const testing::ScratchDirectory dir;
    const auto file = dir / "valve.txt";
    std::ofstream(file) << "earlier run\n";

    TraceOutput(file).Write(1);
    TraceOutput(file).Write(0);

    const auto lines = Lines(file);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "earlier run");
    EXPECT_EQ(ParseTraceLine(lines[1]).value, 1);
    EXPECT_EQ(ParseTraceLine(lines[2]).value, 0);
}

TEST(TraceOutputTest, KeepsTheDecimalPointUnderALocaleWithADecimalComma) {
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    bool switched = false;
    for (const char* name : {"ru_RU.UTF-8", "ru_RU.utf8", "de_DE.UTF-8", "de_DE.utf8"}) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            switched = true;
            break;
        }
    }
    if (!switched) GTEST_SKIP() << "no locale with a decimal comma is installed";

    const testing::ScratchDirectory dir;
    const auto file = dir / "valve.txt";
    TraceOutput(file).Write(1);
    std::setlocale(LC_NUMERIC, previous.c_str());

    const auto lines = Lines(file);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(ParseTraceLine(lines[0]).value, 1);
}

// Nothing but a regular file is opened: a pipe would hold the valve's thread in its
// writes, a device may act when it is opened, a link leads the lines elsewhere.
TEST(TraceOutputTest, UnopenableFileGivesANotOpenOutputWithTheReason) {
    const testing::ScratchDirectory dir;
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir / "earlier.txt", dir / "link");
    std::ofstream(dir / "earlier.txt") << "earlier run\n";
    struct Case {
        std::filesystem::path file;
        std::string reason;
    };
    const Case cases[] = {
        {dir.Path(), "это каталог"},
        {dir / "missing" / "valve.txt", "нет такого файла или устройства"},
        {dir / "pipe", "это канал (FIFO), а не обычный файл"},
        {"/dev/null", "это устройство, а не обычный файл"},
        {dir / "link", "это символическая ссылка, а в свой файл программа по ссылке не пишет"},
    };
    for (const Case& c : cases) {
        TraceOutput output(c.file);
        EXPECT_FALSE(output.IsOpen()) << c.file;
        EXPECT_FALSE(output.Write(1)) << c.file;
        EXPECT_EQ(output.Problem(),
                  "не удалось открыть файл трассировки " + c.file.string() + ": " + c.reason);
    }
    EXPECT_EQ(Lines(dir / "earlier.txt"), std::vector<std::string>{"earlier run"});
}

TEST(TraceOutputTest, FailedWriteIsReported) {
    const testing::ScratchDirectory dir;
    const testing::FullFile full(dir / "valve.txt");
    TraceOutput output(full.Path());
    ASSERT_TRUE(output.IsOpen()) << output.Problem();
    EXPECT_FALSE(output.Write(1));
    EXPECT_EQ(output.Problem(),
              "не удалось записать в файл трассировки " + full.Path().string() + ": файл слишком велик");
}

}  // namespace
}  // namespace otbor
