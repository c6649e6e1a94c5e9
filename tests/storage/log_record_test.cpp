#include "storage/log_record.h"

#include <gtest/gtest.h>

namespace otbor {
namespace {

TEST(LogRecordTest, Patterns) {
    const struct {
        const char* text;
        const char* pattern;
        const char* shown;
    } cases[] = {
        {"5", "00.0", "05.0"},
        {"0.3", "0.0", "0.3"},
        {"355", "0000", "0355"},
        {"0", "0000", "0000"},
        {"12345.678", "0000.00", "12345.68"},  // a longer integer part is kept whole
        {"12.47", "0000.00", "0012.47"},
        {"55", "00.000", "55.000"},
        {"78.1256", "00.000", "78.126"},
        {"1e3", "0000", "1000"},
        {"  7.5 ", "00.0", "07.5"},  // blanks around a number
        // halves to even
        {"0.125", "0.00", "0.12"},
        {"0.375", "0.00", "0.38"},
        {"3921.5", "0000", "3922"},
        {"3922.5", "0000", "3922"},
        {"77.25", "00.0", "77.2"},
        {"99.95", "00.0", "100.0"},
        // negative values
        {"-5", "00.0", "-05.0"},
        {"-0.125", "0.00", "-0.12"},
        {"-0.04", "0.0", "0.0"},  // rounds to zero: no sign
        // the shown digits, even beyond what a double holds
        {"66666666666670.3", "00.000", "66666666666670.300"},
        {"12345678901234567890.125", "0000.00", "12345678901234567890.12"},
        {"0.1000000000000000055511151231257827", "0.0", "0.1"},
        {"2.675", "0.00", "2.68"},  // the double is 2.67499999…; the text is a half
        {"1.0000000000000000000005", "0", "1"},
        {"0.5000000000000000000001", "0", "1"},  // just above a half rounds up
        {"0.5", "0", "0"},
        // exponent forms
        {"7.85E1", "00.0", "78.5"},
        {"-1.25e-1", "0.00", "-0.12"},
        {"1e-300", "0.0", "0.0"},
        {"1e+20", "0000", "100000000000000000000"},
        {"0e5", "00.0", "00.0"},
        // texts that are not numbers
        {"", "00.0", ""},
        {"abc", "00.000", "abc"},
        {"7abc", "00.000", "7abc"},
        {"12:30:00", "0000", "12:30:00"},
        {"1e999", "0000", "1e999"},  // beyond a double: not a number to the plain reading
        {"7.", "0.0", "7.0"},
        {".5", "0.0", "0.5"},
        {".", "0.0", "."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PatternText(c.text, c.pattern), c.shown)
            << '"' << c.text << "\" in pattern " << c.pattern;
    }
}

// The fields of a record, found as its readers find them: each starts at a column that
// is a multiple of 14.
std::string FieldAt(const std::string& record, std::size_t field) {
    const std::string zone = record.substr(14 * (field - 1), 14);
    return zone.substr(0, zone.find_first_of(" \r"));
}

TEST(LogRecordTest, OpenTimePerCycleIsThePeriodsTimesTheOpenTime) {
    const struct {
        const char* periods;
        const char* openTime;
        const char* field;
    } cases[] = {
        {"5", "0", "0000"},       // a fresh start
        {"5", "713", "3565"},     // four digits as they are
        {"20", "750", "15000"},   // the longest cycle at the longest open time
        {"10.5", "713", "7486"},  // 7486.5, a restored V(0) off the step: halves to even
        {"5.5", "713", "3922"},   // 3921.5
        {"5", "abc", "abc"},      // a damaged open time is written as it is
        {"5", "", ""},            // an emptied one too
        {"5", "1e308", "1e308"},  // a product too large for a double
    };
    for (const auto& c : cases) {
        ControlState state;
        state.T2[0] = c.periods;
        state.otkr = c.openTime;
        EXPECT_EQ(FieldAt(LogRecord(state), 8), c.field) << c.periods << " x " << c.openTime;
    }
}

TEST(LogRecordTest, ALongFieldPushesTheNextToTheFollowingZone) {
    ControlState state;  // texts that are not numbers, so that they are written as they are
    state.La = "12:34:56";
    state.T[1] = "abcdefghijklm";    // ends at column 27: one blank before column 28
    state.T2[1] = "abcdefghijklmn";  // ends exactly at column 42: the next field moves on to 56
    state.T[2] = "";

    const std::string record = LogRecord(state);
    EXPECT_EQ(record.substr(0, 74),
              "12:34:56      "
              "abcdefghijklm "
              "abcdefghijklmn"
              "              "
              "              "  // T(2), empty
              "78.0");
    EXPECT_EQ(record.size(), 154u + 2) << "the note starts one zone later";
}

TEST(LogRecordTest, NoteLineBreaksAllBecomeCrLf) {
    ControlState state;
    state.Ch = true;
    state.Text = "a\nb\r\nc\rd\n\ne\r";

    const std::string record = LogRecord(state);
    EXPECT_EQ(record.substr(140), "a\r\nb\r\nc\r\nd\r\n\r\ne\r\n\r\n");
}

// The log's reader takes a line that holds a control character for a damaged one.
TEST(LogRecordTest, ANoteHoldsOnlyTextAndTabs) {
    ControlState state;
    state.Ch = true;
    state.Text = "a\x01" "b\tc\x7f\xC2\x85" "d\xFF\xD0\x96";  // Ж
    state.Text += '\0';
    state.Text += "e\nf";
    EXPECT_EQ(LogRecord(state).substr(140), "a b\tc  d \xD0\x96 e\r\nf\r\n");
}

}  // namespace
}  // namespace otbor
