/*
 * Checks two fast paths against slower reference forms. ReadLenient must give the same double as
 * LenientNumber, and its exact decimal, where there is one, must stand for that double.
 * NumberTextSum is then fed such readings and compared after each addition with TextSum, which
 * keeps its sum as text. The random fields come from generators with fixed seeds, so a failing
 * step comes back on the next run.
 */
#include "controller/number_text_sum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "controller/read_lenient.h"
#include "controller/text_forms.h"

namespace otbor {
namespace {

// Texts of the sensor fields' width from characters that exercise every branch of
// the lenient reading: blanks anywhere, signs, points, exponent letters, junk.
std::string RandomField(std::mt19937& random) {
    // Digits are 40 of the 53 characters, so many fields still read as numbers while the rest hit
    // the odd branches.
    static constexpr std::string_view kAlphabet =
        "0123456789012345678901234567890123456789..  \t\n+-EeDdx";
    std::uniform_int_distribution<std::size_t> length(0, 12);
    std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
    std::string text(length(random), ' ');
    for (char& c : text) c = kAlphabet[pick(random)];
    return text;
}

// Writes mantissa / 10^scale without going through a double, which could round. The scale must not
// be negative, as it is cast to an unsigned size.
std::string DecimalText(const ExactDecimal& decimal) {
    std::string digits =
        std::to_string(decimal.mantissa < 0 ? -decimal.mantissa : decimal.mantissa);
    const auto scale = static_cast<std::size_t>(decimal.scale);
    // Pads so that a digit stands before the point: mantissa -5 with scale 3 goes from "5" to
    // "0005", then "0.005", and returns "-0.005".
    if (digits.size() <= scale) digits.insert(0, scale + 1 - digits.size(), '0');
    digits.insert(digits.size() - scale, 1, '.');
    return (decimal.mantissa < 0 ? "-" : "") + digits;
}

TEST(ReadLenientTest, ReadsWhatLenientNumberReads) {
    std::vector<std::string> texts = {"",
                                      "  78.25  ",
                                      "7 8.5",
                                      "-0",
                                      "+5",
                                      "1E3",
                                      "1E",
                                      "1.5.7",
                                      "  -  12",
                                      "abc",
                                      ".",
                                      ".5",
                                      "1234567890123456789",
                                      "0.000000000000000001",
                                      "999999999",
                                      "1e999",
                                      "12 D-1"};
    std::mt19937 random(12345);
    for (int i = 0; i < 200000; ++i) texts.push_back(RandomField(random));

    for (const std::string& text : texts) {
        const ReadNumber reading = ReadLenient(text);
        // == holds 0 and -0 equal, so the comparison of values below would miss a lost sign.
        const double expected = LenientNumber(text);
        // The sign of a zero is compared too: no later step may tell the readings apart.
        ASSERT_EQ(std::signbit(reading.value), std::signbit(expected)) << '"' << text << '"';
        ASSERT_EQ(reading.value, expected) << '"' << text << '"';
        if (reading.exact) {
            // Comparing optionals makes a text that PlainNumber rejects fail the test instead of
            // being dereferenced.
            ASSERT_EQ(PlainNumber(DecimalText(*reading.exact)), std::optional(expected))
                << '"' << text << "\" read as " << DecimalText(*reading.exact);
        }
    }
}

// The straightforward form of a cycle sum: the text is read, added to and written back.
struct TextSum {
    std::string text = "0";
    // The rounding in NumberText becomes part of the sum here, since the next Add starts from the
    // written text and not from the unrounded double.
    void Add(double x) { text = NumberText(*PlainNumber(text) + x); }
};

// Every step of the fast sum must give the text the straightforward sum gives.
void ExpectSameAsTextSum(const std::vector<std::string>& fields, const std::string& series) {
    NumberTextSum sum;
    TextSum reference;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const ReadNumber x = ReadLenient(fields[i]);
        sum.Add(x);
        // Both sums get the same reading, so a difference can come from the adding alone.
        reference.Add(x.value);
        ASSERT_EQ(sum.Text(), reference.text)
            << series << ", step " << i << " adding \"" << fields[i] << '"';
        // Value must be the number the rounded text reads as, not a more precise sum kept behind
        // it.
        ASSERT_EQ(sum.Value(), *PlainNumber(reference.text)) << series << ", step " << i;
    }
}

std::string FixedDecimals(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

TEST(NumberTextSumTest, MatchesTheTextMethodStepByStep) {
    // All series draw from this one generator in turn, so changing a series or kSteps also changes
    // the fields of the series after it.
    std::mt19937 random(2024);
    std::uniform_real_distribution<double> temperature(10, 100);
    std::uniform_int_distribution<int> decimals(0, 8);
    std::uniform_int_distribution<int> exponent(-12, 20);
    std::uniform_real_distribution<double> big(-1e9, 1e9);
    const int kSteps = 20000;

    const struct {
        const char* series;
        std::function<std::string()> field;
    } series[] = {
        {"logger temperatures", [&] { return FixedDecimals(temperature(random), 3); }},
        {"many decimals", [&] { return FixedDecimals(temperature(random), decimals(random)); }},
        {"exponents", [&] { return "1.5E" + std::to_string(exponent(random)); }},
        {"negatives and positives", [&] { return FixedDecimals(temperature(random) - 55, 4); }},
        // Their sums pass 15 significant digits at once and go through the text.
        {"big values", [&] { return FixedDecimals(big(random), 6); }},
        {"big, then small",
         [&, step = 0]() mutable {
             // The count lives in the stored lambda and carries on between calls. Each 100th field
             // is 987654000000000, already 15 digits long, so the small values after it are
             // rounded to whole units or coarser.
             return ++step % 100 == 0 ? "9.87654E14" : FixedDecimals(temperature(random), 2);
         }},
        {"anything", [&] { return RandomField(random); }},
    };
    for (const auto& s : series) {
        std::vector<std::string> fields;
        for (int i = 0; i < kSteps; ++i) fields.push_back(s.field());
        ExpectSameAsTextSum(fields, s.series);
    }
}

TEST(NumberTextSumTest, RoundsToFifteenDigitsAtEachStep) {
    NumberTextSum sum;
    for (const char* field : {"123456789012345", "0.4", "0.4"}) sum.Add(ReadLenient(field));
    // Each 0.4 is rounded away on its own; added up unrounded they would count.
    EXPECT_EQ(sum.Text(), "123456789012345");
    // Now 123456789012345.6 rounds up, which shows that a single addition can still move the last
    // digit.
    sum.Add(ReadLenient("0.6"));
    EXPECT_EQ(sum.Text(), "123456789012346");
}

TEST(NumberTextSumTest, StaysFiniteBeyondTheRangeOfADouble) {
    NumberTextSum sum;
    // The second addition already passes the largest double, about 1.797E308; the third adds to a
    // sum that is at the limit.
    for (int i = 0; i < 3; ++i) sum.Add(ReadLenient("1.7E308"));
    EXPECT_TRUE(std::isfinite(sum.Value()));
    EXPECT_EQ(sum.Value(), std::numeric_limits<double>::max());
    // Fifteen digits round the largest double up to 1.79769313486232E308, which is itself out of
    // range when read back.
    EXPECT_NE(sum.Text(), "0");
}

}  // namespace
}  // namespace otbor
