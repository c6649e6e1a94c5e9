#include "controller/decimal_digits.h"

#include <algorithm>
#include <charconv>

namespace otbor {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Drops the zeros that carry no digit, moving the exponent past the leading ones.
void Normalize(DecimalDigits& number) {
    const std::size_t first = number.digits.find_first_not_of('0');
    if (first == std::string::npos) {
        number.digits.clear();
        number.exponent = 0;
        return;
    }
    number.digits.erase(0, first);
    number.exponent -= static_cast<int>(first);
    number.digits.erase(number.digits.find_last_not_of('0') + 1);
}

// Reads the exponent's digits into a bounded number: past the range of any finite
// double the exact figure no longer matters.
int BoundedExponent(std::string_view digits, bool negative) {
    constexpr long long kBound = 1'000'000;
    long long value = 0;
    for (const char c : digits) value = std::min(value * 10 + (c - '0'), kBound);
    return static_cast<int>(negative ? -value : value);
}

enum class Rounding { HalfEven, Down };

// Cuts the digits after `decimals` places, adding one in the last place kept (away
// from zero) where the rounding wants it. The digits cut are never all zeros: the
// digits end in one that is not.
void Round(DecimalDigits& number, int decimals, Rounding rounding) {
    std::string& digits = number.digits;
    const long long kept = static_cast<long long>(number.exponent) + 1 + decimals;
    if (kept >= static_cast<long long>(digits.size())) return;
    const auto cut = static_cast<std::size_t>(std::max(kept, 0LL));
    bool awayFromZero = number.negative;  // down, toward minus infinity
    if (rounding == Rounding::HalfEven) {
        // Cut below the first digit, the number is less than half the last place.
        const char next = kept < 0 ? '0' : digits[cut];
        const bool moreAfterNext = cut + 1 < digits.size();
        const bool lastKeptOdd = cut > 0 && (digits[cut - 1] - '0') % 2 == 1;
        awayFromZero = next > '5' || (next == '5' && (moreAfterNext || lastKeptOdd));
    }
    digits.resize(cut);
    if (kept < 0) number.exponent = -decimals - 1;  // one place above becomes the first
    if (awayFromZero) {
        std::size_t i = cut;
        for (; i > 0 && digits[i - 1] == '9'; --i) digits[i - 1] = '0';
        if (i > 0) {
            ++digits[i - 1];
        } else {
            digits.insert(digits.begin(), '1');
            ++number.exponent;
        }
    }
    Normalize(number);
}

}  // namespace

DecimalDigits DigitsOf(double value, int significantDigits) {
    char buffer[64];
    const auto result =
        significantDigits <= 0
            ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific)
            : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific,
                            significantDigits - 1);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));

    DecimalDigits number;
    std::size_t i = 0;
    if (text[i] == '-') {
        number.negative = true;
        ++i;
    }
    for (; i < text.size() && text[i] != 'e'; ++i) {
        if (text[i] != '.') number.digits += text[i];
    }
    const char* exponent = text.data() + i + 1;  // past the 'e'; from_chars takes no '+'
    if (*exponent == '+') ++exponent;
    std::from_chars(exponent, text.data() + text.size(), number.exponent);
    Normalize(number);
    return number;
}

std::optional<DecimalDigits> DigitsOfText(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);

    DecimalDigits number;
    std::size_t i = 0;
    if (text[i] == '+' || text[i] == '-') number.negative = text[i++] == '-';
    long long integerDigits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (IsDigit(text[i])) {
            number.digits += text[i];
            if (!point) ++integerDigits;
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (number.digits.empty()) return std::nullopt;

    int exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        const std::size_t start = i;
        while (i < text.size() && IsDigit(text[i])) ++i;
        if (i == start) return std::nullopt;
        exponent = BoundedExponent(text.substr(start, i - start), negative);
    }
    if (i != text.size()) return std::nullopt;

    number.exponent = static_cast<int>(integerDigits) - 1 + exponent;
    Normalize(number);
    return number;
}

void RoundDigits(DecimalDigits& number, int decimals) { Round(number, decimals, Rounding::HalfEven); }

void RoundDigitsDown(DecimalDigits& number, int decimals) { Round(number, decimals, Rounding::Down); }

std::string FixedText(const DecimalDigits& number, int decimals, int integerDigits) {
    const int highestPower = std::max(number.exponent, 0);
    const auto size = static_cast<long long>(number.digits.size());
    std::string text = number.negative && size > 0 ? "-" : "";
    text.append(static_cast<std::size_t>(std::max(integerDigits - highestPower - 1, 0)), '0');
    for (int power = highestPower; power >= -decimals; --power) {
        if (power == -1) text += '.';
        const long long index = static_cast<long long>(number.exponent) - power;
        text += index >= 0 && index < size ? number.digits[static_cast<std::size_t>(index)] : '0';
    }
    return text;
}

double ValueOf(const DecimalDigits& number) {
    if (number.digits.empty()) return number.negative ? -0.0 : 0.0;
    const std::string text = (number.negative ? "-" : "") + number.digits + "e" +
                             std::to_string(number.exponent + 1 -
                                            static_cast<int>(number.digits.size()));
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace otbor
