#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The cycle sums are defined as number text: every addition reads the text, adds and
// writes the text back, so the sum is rounded to 15 significant digits at each step.
// Formatting a text for each of a million sensor lines is slow, so the sum is kept as
// an exact decimal for as long as that gives the very same texts.

namespace otbor {

// mantissa × 10^-scale, held without any rounding.
struct ExactDecimal {
    std::int64_t mantissa = 0;
    int scale = 0;
};

// A number as a reading gives it, with its exact decimal when it has a short one
// (so that `value` is the double nearest to `exact`).
struct ReadNumber {
    double value = 0;
    std::optional<ExactDecimal> exact;
};

// A running sum that is, after every addition, exactly what
// NumberText(PlainNumber(text) + x) would make of it.
class NumberTextSum {
public:
    void Add(const ReadNumber& x);

    // The value the plain reading of the sum's text gives.
    double Value() const;
    std::string Text() const;

private:
    bool AddExactly(const ExactDecimal& x);
    void AddThroughText(double x);

    // While `exact_` holds, the sum is that decimal; otherwise it is `rounded_`.
    std::optional<ExactDecimal> exact_ = ExactDecimal{};
    double rounded_ = 0;
};

}  // namespace otbor
