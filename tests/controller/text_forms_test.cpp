/*
 * Checks the conversions between doubles and text: formatting to 15 significant digits, rounding
 * to a given number of decimals, a clock form of a duration in days, and two readers, one
 * forgiving and one strict. Tables pair an input with its exact result, and the failure message
 * names the row. The two directions also meet: rounded text is read back as a running total, and
 * both readers must get the same double from formatted text.
 */
#include "controller/text_forms.h"

#include <gtest/gtest.h>

#include <limits>

#include "controller/control_state.h"

namespace otbor {
namespace {

// Zero loses its sign and a value that is not finite shows as 0.
TEST(TextFormsTest, NumberText) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {713, "713"},
        {78.5, "78.5"},
        {0.3, "0.3"},
        {12.47, "12.47"},
        {-1, "-1"},
        {0, "0"},
        {-0.0, "0"},
        {780 / 10.0, "78"},
        {0.1 + 0.2, "0.3"},                       // 15 significant digits hide the binary tail
        {0.00001, "0.00001"},                     // never an exponent
        {123456789012345678.0, "123456789012346000"},
        {1e-7, "0.0000001"},
        {2500.0 * 5, "12500"},
        {-0.6939867, "-0.6939867"},
        {std::numeric_limits<double>::quiet_NaN(), "0"},
        {-std::numeric_limits<double>::quiet_NaN(), "0"},
        {std::numeric_limits<double>::infinity(), "0"},
        {-std::numeric_limits<double>::infinity(), "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NumberText(c.value), c.text) << "value " << c.value;
    }
}

// Halves are judged on the decimal digits, not the stored binary value: 0.005 is stored slightly
// above the half, yet gives 0. Trailing zeros go, so 9.995 to two decimals is 10, not 10.00.
TEST(TextFormsTest, RoundsHalvesToEven) {
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {0.125, 2, "0.12"},   {0.375, 2, "0.38"},  {712.5, 0, "712"},   {713.5, 0, "714"},
        {713.4704, 0, "713"}, {129.72, 0, "130"},  {71.347, 0, "71"},   {1.935, 2, "1.94"},
        {1.945, 2, "1.94"},   {-0.125, 2, "-0.12"}, {-2.5, 0, "-2"},    {0.5, 0, "0"},
        {1.5, 0, "2"},        {9.995, 2, "10"},    {0.004, 2, "0"},     {0.005, 2, "0"},
        {0.0051, 2, "0.01"},  {0.0004, 1, "0"},    {78.1234, 3, "78.123"}, {99999.995, 2, "100000"},
        {1.2, 3, "1.2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RoundedText(c.value, c.decimals), c.text)
            << c.value << " to " << c.decimals << " decimals";
    }
}

// Each period adds to the rounded total, so rounding accumulates: 4.14, not 4.16.
TEST(TextFormsTest, RoundingAccumulatesThroughTheText) {
    const double perPeriod = 713 * (0.146 / 150);
    std::string ml = "0";
    std::vector<std::string> shown;
    for (int period = 0; period < 6; ++period) {
        // The text alone carries the total, so what lies past two decimals is lost each time: 0.69
        // + 0.69399 = 1.38399 is kept as 1.38.
        ml = RoundedText(perPeriod + LenientNumber(ml), 2);
        shown.push_back(ml);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"0.69", "1.38", "2.07", "2.76", "3.45", "4.14"}));
}

// A half second rounds up here: 2.5 s shows 3, where RoundedText would give 2. The minus goes when
// the rounded time is zero, as for -0.2 s.
TEST(TextFormsTest, TimeForm) {
    const struct {
        double days;
        const char* text;
    } cases[] = {
        {0, "00:00:00"},
        {2500.0 * 2 / 3600000 / 24, "00:00:05"},
        {2500.0 * 1 / 3600000 / 24, "00:00:03"},  // 2.5 s, to the nearest second
        {25.0 / 24, "01:00:00"},                  // whole days are dropped
        {(23 * 3600 + 59 * 60 + 59) / 86400.0, "23:59:59"},
        {1.0, "00:00:00"},
        {-300 / 86400.0, "-00:05:00"},
        {-0.2 / 86400.0, "00:00:00"},
        {10.0, "00:00:00"},
        {std::numeric_limits<double>::quiet_NaN(), "00:00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TimeForm(c.days), c.text) << c.days << " days";
    }
}

// Blanks are dropped even between digits, then the longest leading number counts: 1E+ gives 1, as
// its exponent is unfinished. D works as E, and overflow gives 0, as does text without a number.
TEST(TextFormsTest, LenientNumber) {
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"  78.25 ", 78.25}, {"7 8.5", 78.5},     {"abc", 0},       {"", 0},
        {"  ", 0},           {"-5", -5},          {"+5", 5},         {"12abc", 12},
        {"1.5.7", 1.5},      {"1E3", 1000},       {"1D3", 1000},     {"2e-1", 0.2},
        {"1 E 2", 100},      {"1E", 1},           {"1E+", 1},        {".5", 0.5},
        {".", 0},            {"-", 0},            {"1e999", 0},      {"\t7\n8", 78},
        {"inf", 0},          {"nan", 0},          {"0x1A", 0},       {"--5", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LenientNumber(c.text), c.value) << '"' << c.text << '"';
    }
}

// Blanks may only surround the number. Texts such as 12abc, 7 8 and 1D3, which LenientNumber reads
// as 12, 78 and 1000, give no value here instead of a zero.
TEST(TextFormsTest, PlainNumberReadsOnlyWholeDecimalNumbers) {
    const struct {
        const char* text;
        double value;
    } numbers[] = {{"713", 713}, {" 78.5 ", 78.5}, {"-1", -1}, {"+2", 2}, {"0.3", 0.3},
                   {"1e3", 1000}, {".5", 0.5}, {"5.", 5}};
    for (const auto& c : numbers) {
        // Ends the test before the next line could dereference an empty optional.
        ASSERT_TRUE(PlainNumber(c.text).has_value()) << '"' << c.text << '"';
        EXPECT_EQ(*PlainNumber(c.text), c.value) << '"' << c.text << '"';
    }
    for (const char* text : {"", "  ", "abc", "12abc", "7 8", "1.2.3", "inf", "nan", "-nan",
                             "1e", "1e999", ".", "-", "1D3", "0x10"}) {
        EXPECT_FALSE(PlainNumber(text).has_value()) << '"' << text << '"';
    }
}

// Both readings agree on every text the program writes itself.
TEST(TextFormsTest, ReadingsAgreeOnWrittenTexts) {
    for (double value : {0.0, 713.0, 78.5, -1.0, 0.00001, 12345.67, 0.6939867, 1e17}) {
        const std::string text = NumberText(value);
        EXPECT_EQ(LenientNumber(text), PlainNumber(text).value()) << text;
    }
}

}  // namespace
}  // namespace otbor
