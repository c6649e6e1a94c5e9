#include "storage/state_file.h"

#include <gtest/gtest.h>

#include "storage_test_support.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

using storage_test::Describe;
using testing::ReadFile;
using testing::ScratchDirectory;
using testing::WriteFile;

// Fourteen columns per field: each chunk below is one field with its padding.
constexpr std::string_view kFreshRecord =
    "0             "  // La
    "55.000        "  // T(1)
    "78.0          "  // T2(1)
    "55.000        "  // T(2)
    "78.0          "  // T2(2)
    "0.3           "  // T2(3)
    "              "  // T3, empty before the first cycle
    "0000          "  // T2(0) x otkr
    "0.00          "  // mlcikl
    "0000.00       "  // ml
    "\r\n";           // no note

TEST(StateFileTest, FirstStartWritesTheInitialValuesAndOneRecord) {
    ScratchDirectory directory;
    ControlState state;

    EXPECT_EQ(SaveAndLog(state, directory.Path()), std::nullopt);

    EXPECT_EQ(
        ReadFile(directory.Path() / "mytunes.log"),
        "55\r\n 780 \r\n55\r\n 780 \r\n 3 \r\n2500\r\n0\r\n 50 \r\n0\r\n0\r\n0\r\n 500 \r\n0\r\n");
    EXPECT_EQ(ReadFile(directory.Path() / "mylog.log"), kFreshRecord);
}

TEST(StateFileTest, EverySavedFieldIsRestoredExactly) {
    ScratchDirectory directory;
    ControlState saved;
    saved.T[1] = "78.125";
    saved.T[2] = "80.5";
    saved.cikl = "2400";
    saved.otkr = "713";
    saved.cici = "345";
    saved.ml = "12345.67";
    saved.srotb = "123.4";
    saved.volu = "3.45";
    const int positions[kSpinnerCount] = {120, 785, 800, 5, 1230};
    for (int i = 0; i < kSpinnerCount; ++i) MoveSpinner(saved, i, positions[i]);
    ASSERT_EQ(SaveAndLog(saved, directory.Path()), std::nullopt);

    // The fields the file does not hold keep whatever the window shows at start.
    ControlState restored;
    restored.La = "00:00:05";
    restored.T3 = "77.1";
    ControlState expected = saved;
    expected.La = restored.La;
    expected.T3 = restored.T3;

    LoadState(restored, directory.Path());
    EXPECT_EQ(Describe(restored), Describe(expected));
    EXPECT_EQ(restored.T2[1], "78.5");
    EXPECT_EQ(restored.T2[0], "12");
}

TEST(StateFileTest, MissingOrUnreadableStateFileChangesNothing) {
    ScratchDirectory directory;
    ControlState state;
    LoadState(state, directory.Path());
    EXPECT_EQ(Describe(state), Describe(ControlState{}));

    std::filesystem::create_directory(directory.Path() / "mytunes.log");
    LoadState(state, directory.Path());
    EXPECT_EQ(Describe(state), Describe(ControlState{}));
}

TEST(StateFileTest, ANoteGoesIntoExactlyOneRecord) {
    ScratchDirectory directory;
    ControlState state;
    state.Text = "первая строка\nвторая строка";
    state.Ch = true;

    ASSERT_EQ(SaveAndLog(state, directory.Path()), std::nullopt);
    EXPECT_EQ(state.Text, "");
    EXPECT_FALSE(state.Ch);
    ASSERT_EQ(SaveAndLog(state, directory.Path()), std::nullopt);

    const std::string log = ReadFile(directory.Path() / "mylog.log");
    const std::string withNote =
        std::string(kFreshRecord.substr(0, 140)) + "первая строка\r\nвторая строка\r\n";
    EXPECT_EQ(log, withNote + std::string(kFreshRecord));
}

TEST(StateFileTest, AnUntickedNoteStaysOutOfTheLogAndInTheWindow) {
    ScratchDirectory directory;
    ControlState state;
    state.Text = "ещё не готово";

    ASSERT_EQ(SaveAndLog(state, directory.Path()), std::nullopt);
    EXPECT_EQ(state.Text, "ещё не готово");
    EXPECT_EQ(ReadFile(directory.Path() / "mylog.log"), kFreshRecord);
}

// The log only grows, and every record starts a line of its own: a log whose last
// record was cut short by a power cut has that line ended before the next record, by
// LF alone, which tells a reader that it was cut (a CR LF cut in two is whole again).
TEST(StateFileTest, TheLogOnlyGrowsAndEachRecordStartsALine) {
    const struct {
        const char* name;
        std::string log;
        std::string before;  // what comes before the new record
    } cases[] = {
        {"whole records", "earlier record\r\n", "earlier record\r\n"},
        {"a line ended by LF alone", "earlier record\n", "earlier record\n"},
        {"a record cut inside", "00:00:15      55.0", "00:00:15      55.0\n"},
        {"a record cut between CR and LF", "earlier record\r", "earlier record\r\n"},
        {"an empty log", "", ""},
    };
    for (const auto& c : cases) {
        ScratchDirectory directory;
        WriteFile(directory.Path() / "mylog.log", c.log);
        ControlState state;
        ASSERT_EQ(SaveAndLog(state, directory.Path()), std::nullopt) << c.name;
        EXPECT_EQ(ReadFile(directory.Path() / "mylog.log"), c.before + std::string(kFreshRecord))
            << c.name;
    }
}

}  // namespace
}  // namespace otbor
