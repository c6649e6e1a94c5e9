#include "devices/gpio_output.h"

#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "devices/gpio_line.h"
#include "devices/valve_outputs.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/simulated_gpio_chip.h"

namespace otbor {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

std::unique_ptr<ValveOutput> OpenGpio(const std::string& target) {
    return OpenValveOutput(*ParsePortSpec("gpio:" + target));
}

TEST(GpioOutputTest, AChipThatIsNotThereIsNamedWithTheChipsThatAre) {
    const bool noChips = ListGpioChips().empty();
    for (const std::string chip : {"otbor-no-such-chip", "/dev/otbor-no-such-chip", "77"}) {
        const auto output = OpenGpio(chip + ":17");
        EXPECT_FALSE(output->IsOpen()) << chip;
        EXPECT_FALSE(output->Write(1)) << chip;
        EXPECT_THAT(output->Problem(), StartsWith("нет GPIO-чипа «" + chip + "» (")) << chip;
        if (noChips) {
            EXPECT_THAT(output->Problem(), HasSubstr("(в системе нет ни одного GPIO-чипа)"));
        } else {
            EXPECT_THAT(output->Problem(), HasSubstr("(в системе есть: gpiochip"));
        }
    }
}

TEST(GpioOutputTest, APathThatIsNoChipIsRefusedAsSuch) {
    const testing::ScratchDirectory dir;
    const fs::path regular = dir / "gpiochip0";
    testing::WriteFile(regular, "x");
    for (const fs::path& path : {fs::path("/dev/null"), regular, dir.Path()}) {
        const auto output = OpenGpio(path.string() + ":0");
        EXPECT_FALSE(output->IsOpen()) << path;
        EXPECT_EQ(output->Problem(), path.string() + " не является GPIO-чипом");
    }
    EXPECT_EQ(testing::ReadFile(regular), "x");
}

class GpioSimTest : public ::testing::Test {
protected:
    void SetUp() override {
        chip_ = std::make_unique<testing::SimulatedGpioChip>(8);
        if (const auto missing = testing::GpioSimMissing(*chip_)) GTEST_SKIP() << *missing;
    }

    std::unique_ptr<testing::SimulatedGpioChip> chip_;
};

TEST_F(GpioSimTest, TheLineStartsClosedAndFollowsTheValve) {
    struct Case {
        std::string target;
        unsigned int offset;
        const char* closed;
        const char* open;
    };
    const Case cases[] = {
        {chip_->Name() + ":3", 3, "0", "1"},
        {"/dev/" + chip_->Name() + ":3", 3, "0", "1"},
        {chip_->Label() + ":VALVE", 5, "0", "1"},
        {chip_->Name() + ":VALVE:active-low", 5, "1", "0"},
    };
    for (const Case& c : cases) {
        const auto output = OpenGpio(c.target);
        ASSERT_TRUE(output->IsOpen()) << c.target << ": " << output->Problem();
        EXPECT_EQ(chip_->Level(c.offset), c.closed) << c.target << " at start";
        EXPECT_TRUE(output->Write(1));
        EXPECT_EQ(chip_->Level(c.offset), c.open) << c.target;
        EXPECT_TRUE(output->Write(0));
        EXPECT_EQ(chip_->Level(c.offset), c.closed) << c.target;
        EXPECT_EQ(output->Problem(), "");
    }
}

TEST_F(GpioSimTest, AMissingLineIsNamedWithTheLinesTheChipHas) {
    for (const std::string line : {"8", "99999999999", "NOSUCH"}) {
        const auto output = OpenGpio(chip_->Name() + ":" + line);
        EXPECT_FALSE(output->IsOpen());
        EXPECT_EQ(output->Problem(), "у GPIO-чипа " + chip_->Name() + " нет линии «" + line +
                                         "» (его линии: 0–7 или их имена)");
    }
}

TEST_F(GpioSimTest, ALineHeldElsewhereNamesItsHolder) {
    const auto first = OpenGpio(chip_->Name() + ":2");
    ASSERT_TRUE(first->IsOpen()) << first->Problem();
    const auto second = OpenGpio(chip_->Name() + ":2");
    EXPECT_FALSE(second->IsOpen());
    EXPECT_EQ(second->Problem(),
              "не удалось занять линию «2» GPIO-чипа " + chip_->Name() + ": линию держит «otbor»");
}

// The flow meter's input: every rising edge the line sees is queued and counted, none
// lost while nobody waits (the kernel queues 16), and the line is held under the
// consumer's name meanwhile.
TEST_F(GpioSimTest, AnInputsRisingEdgesAreCounted) {
    auto requested = RequestGpioEdges(chip_->Name(), "3", "otbor-test");
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<GpioEdges>>(requested))
        << GpioRefusalText(chip_->Name(), "3", std::get<GpioLineRefusal>(requested));
    GpioEdges& edges = *std::get<std::unique_ptr<GpioEdges>>(requested);
    for (int pulse = 0; pulse < 10; ++pulse) {
        chip_->Pull(3, true);
        chip_->Pull(3, false);
    }
    int rising = 0;
    for (GpioEdgeCount taken; rising < 10 && (taken = edges.Wait(std::chrono::seconds(5))).rising > 0;) {
        rising += taken.rising;
        EXPECT_EQ(taken.error, 0);
    }
    EXPECT_EQ(rising, 10);
    const GpioEdgeCount none = edges.Wait(std::chrono::milliseconds(0));
    EXPECT_EQ(none.rising, 0) << "falling edges are not counted";

    const auto output = OpenGpio(chip_->Name() + ":3");
    EXPECT_EQ(output->Problem(), "не удалось занять линию «3» GPIO-чипа " + chip_->Name() +
                                     ": линию держит «otbor-test»");
}

TEST(GpioEdgesTest, AChipThatIsNotThereIsRefusedAsForAnOutput) {
    const auto requested = RequestGpioEdges("otbor-no-such-chip", "17", "otbor-test");
    ASSERT_TRUE(std::holds_alternative<GpioLineRefusal>(requested));
    EXPECT_EQ(std::get<GpioLineRefusal>(requested).reason, GpioLineRefusal::Reason::kNoChip);
}

}  // namespace
}  // namespace otbor
