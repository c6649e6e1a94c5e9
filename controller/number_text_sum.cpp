#include "controller/number_text_sum.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>

#include "controller/text_forms.h"

// Why the exact sum gives the same texts as the text method, for two addends of the
// same sign whose exact sum T has at most 15 significant digits: the text method adds
// the doubles nearest to the addends and rounds that addition, which lands within
// 2^-52 * T of T. With T in [10^e, 10^(e+1)) that is below 2.3 * 10^(e-15), less than
// half a step of the 15-digit grid (5 * 10^(e-15)), and T lies on that grid and at
// least a whole step (10^(e-14)) below 10^(e+1); so rounding to 15 digits gives T
// again. Opposite signs can cancel, and then the errors are no longer small against
// the result: such additions, and every other case, go through the text.

namespace otbor {
namespace {

constexpr int kMaxScale = 18;
constexpr std::array<std::int64_t, kMaxScale + 1> kPowersOfTen = [] {
    std::array<std::int64_t, kMaxScale + 1> powers{1};
    for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10;
    return powers;
}();
constexpr std::int64_t kFifteenDigitLimit = kPowersOfTen[15];
// Aligned mantissas stay below this, so the sum of two cannot overflow.
constexpr std::int64_t kAlignedLimit = kPowersOfTen[18];

// Drops the zeros after the last significant decimal, so that the mantissa's digits
// are the number's significant digits.
ExactDecimal Normalized(ExactDecimal decimal) {
    while (decimal.scale > 0 && decimal.mantissa % 10 == 0) {
        decimal.mantissa /= 10;
        --decimal.scale;
    }
    return decimal;
}

// At most 15 significant digits, and a mantissa and power of ten a double holds exactly.
bool FitsNumberText(const ExactDecimal& decimal) {
    return decimal.scale >= 0 && decimal.scale <= kMaxScale &&
           decimal.mantissa > -kFifteenDigitLimit && decimal.mantissa < kFifteenDigitLimit;
}

bool OppositeSigns(const ExactDecimal& a, const ExactDecimal& b) {
    return (a.mantissa < 0 && b.mantissa > 0) || (a.mantissa > 0 && b.mantissa < 0);
}

std::optional<std::int64_t> AlignedMantissa(const ExactDecimal& decimal, int scale) {
    const std::int64_t factor = kPowersOfTen[static_cast<std::size_t>(scale - decimal.scale)];
    const std::int64_t limit = kAlignedLimit / factor;
    if (decimal.mantissa >= limit || decimal.mantissa <= -limit) return std::nullopt;
    return decimal.mantissa * factor;
}

// The exact decimal of a text in NumberText's form, when it fits.
std::optional<ExactDecimal> ExactFromText(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);

    ExactDecimal decimal;
    int digits = 0;
    bool point = false;
    for (const char c : text) {
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9' && digits < kMaxScale) {
            decimal.mantissa = decimal.mantissa * 10 + (c - '0');
            ++digits;
            if (point) ++decimal.scale;
        } else {
            return std::nullopt;
        }
    }
    if (negative) decimal.mantissa = -decimal.mantissa;
    decimal = Normalized(decimal);
    if (!FitsNumberText(decimal)) return std::nullopt;
    return decimal;
}

}  // namespace

void NumberTextSum::Add(const ReadNumber& x) {
    if (x.exact && AddExactly(*x.exact)) return;
    AddThroughText(x.value);
}

double NumberTextSum::Value() const {
    if (!exact_) return rounded_;
    // Both operands are exact doubles, so the one rounding of the division gives the
    // double nearest to the decimal, as reading its text would.
    return static_cast<double>(exact_->mantissa) /
           static_cast<double>(kPowersOfTen[static_cast<std::size_t>(exact_->scale)]);
}

std::string NumberTextSum::Text() const { return NumberText(Value()); }

bool NumberTextSum::AddExactly(const ExactDecimal& x) {
    if (!exact_) return false;
    const ExactDecimal addend = Normalized(x);
    if (!FitsNumberText(addend) || OppositeSigns(*exact_, addend)) return false;

    const int scale = std::max(exact_->scale, addend.scale);
    const auto a = AlignedMantissa(*exact_, scale);
    const auto b = AlignedMantissa(addend, scale);
    if (!a || !b) return false;
    const ExactDecimal total = Normalized({*a + *b, scale});
    if (!FitsNumberText(total)) return false;
    exact_ = total;
    return true;
}

void NumberTextSum::AddThroughText(double x) {
    const double total = Value() + x;
    if (!std::isfinite(total)) {
        // Past the range of a double the text would read "0" and make a column full of
        // absurd readings look cold; the sum stays at the largest value instead.
        exact_.reset();
        rounded_ = std::copysign(std::numeric_limits<double>::max(), total);
        return;
    }
    const std::string text = NumberText(total);
    exact_ = ExactFromText(text);
    // Rounding up to 15 digits can step just past the largest double; keep the sum then.
    if (!exact_) rounded_ = PlainNumber(text).value_or(total);
}

}  // namespace otbor
