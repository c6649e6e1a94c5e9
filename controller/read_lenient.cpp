#include "controller/read_lenient.h"

#include "controller/text_forms.h"

namespace otbor {
namespace {

constexpr int kMaxExactDigits = 15;
constexpr double kPowersOfTen[kMaxExactDigits + 1] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsExponentLetter(char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }

}  // namespace

ReadNumber ReadLenient(std::string_view text) {
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && IsBlank(text[i])) ++i;
    };

    skipBlanks();
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

    ExactDecimal decimal;
    int digits = 0;
    bool point = false;
    for (skipBlanks(); i < text.size(); skipBlanks()) {
        const char c = text[i];
        if (IsDigit(c)) {
            decimal.mantissa = decimal.mantissa * 10 + (c - '0');
            ++digits;
            if (point) ++decimal.scale;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
        // Past 15 digits neither the mantissa nor the quotient below stays exact.
        if (digits > kMaxExactDigits) return {LenientNumber(text), std::nullopt};
        ++i;
    }
    if (digits == 0) return {0, ExactDecimal{}};
    // Exponents are rare in sensor lines; the general reading handles them.
    if (i < text.size() && IsExponentLetter(text[i])) return {LenientNumber(text), std::nullopt};

    // The mantissa and the power of ten are exact doubles, so the one rounding of the
    // division gives the nearest double, as parsing the decimal text does.
    const double magnitude = static_cast<double>(decimal.mantissa) / kPowersOfTen[decimal.scale];
    if (negative) decimal.mantissa = -decimal.mantissa;
    return {negative ? -magnitude : magnitude, decimal};
}

}  // namespace otbor
