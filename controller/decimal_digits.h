#pragma once

#include <optional>
#include <string>
#include <string_view>

// A number as the decimal digits an operator reads, so that rounding and digit
// patterns work on those digits and never on a binary value close to them.

namespace otbor {

// ± 0.d₁d₂d₃… × 10^(exponent + 1): `exponent` is the power of ten of the first digit,
// so 78.5 is {"785", 1} and 0.03 is {"3", -2}. The digits have no leading or trailing
// zeros; zero has none at all.
struct DecimalDigits {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

// The digits of a finite `value`: the shortest that read back as it, or at most
// `significantDigits` of them, rounded to nearest.
DecimalDigits DigitsOf(double value, int significantDigits = 0);

// The digits a decimal text shows exactly: blanks around it, a sign, digits with an
// optional "." and an optional exponent ("e" or "E", a sign, digits). Nothing when the
// text is not of that form.
std::optional<DecimalDigits> DigitsOfText(std::string_view text);

// Rounds to `decimals` places after the point (0 for a whole number), halves to even.
void RoundDigits(DecimalDigits& number, int decimals);

// Rounds to `decimals` places after the point toward minus infinity: 78.259 → 78.2.
void RoundDigitsDown(DecimalDigits& number, int decimals);

// The digits written out with exactly `decimals` places after the point (none and no
// point for 0) and at least `integerDigits` before it, filled with zeros; a leading "-"
// for a negative number that is not zero.
std::string FixedText(const DecimalDigits& number, int decimals, int integerDigits = 1);

// The double nearest to the digits.
double ValueOf(const DecimalDigits& number);

}  // namespace otbor
