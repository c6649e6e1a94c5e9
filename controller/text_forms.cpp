#include "controller/text_forms.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace otbor {
namespace {

// A double split into its decimal digits (no trailing zeros) and the power of ten
// of the first digit: 78.5 is {"785", 1}.
struct Decimal {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

Decimal Decompose(double value, std::chars_format format, int precision) {
    char buffer[64];
    const auto result = precision < 0
                            ? std::to_chars(buffer, buffer + sizeof buffer, value, format)
                            : std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));

    Decimal decimal;
    std::size_t i = 0;
    if (text[i] == '-') {
        decimal.negative = true;
        ++i;
    }
    for (; i < text.size() && text[i] != 'e'; ++i) {
        if (text[i] != '.') decimal.digits += text[i];
    }
    const char* exponent = text.data() + i + 1;  // past the 'e'; from_chars takes no '+'
    if (*exponent == '+') ++exponent;
    std::from_chars(exponent, text.data() + text.size(), decimal.exponent);
    while (decimal.digits.size() > 1 && decimal.digits.back() == '0') decimal.digits.pop_back();
    return decimal;
}

double Compose(const Decimal& decimal, int lastDigitExponent) {
    const std::string text = (decimal.negative ? "-" : "") + decimal.digits + "e" +
                             std::to_string(lastDigitExponent);
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Parses the accepted characters of a number; false when from_chars cannot give a
// finite double for them.
bool ParseAccepted(const std::string& accepted, double& value) {
    const char* first = accepted.data();
    if (*first == '+') ++first;
    const auto result = std::from_chars(first, accepted.data() + accepted.size(), value);
    return result.ec == std::errc() && std::isfinite(value);
}

}  // namespace

std::string NumberText(double value) {
    if (!std::isfinite(value) || value == 0) return "0";

    const Decimal decimal = Decompose(value, std::chars_format::scientific, 14);
    const auto& digits = decimal.digits;
    const int count = static_cast<int>(digits.size());
    std::string text = decimal.negative ? "-" : "";
    if (decimal.exponent < 0) {
        text += "0.";
        text.append(static_cast<std::size_t>(-decimal.exponent - 1), '0');
        text += digits;
    } else if (decimal.exponent + 1 >= count) {
        text += digits;
        text.append(static_cast<std::size_t>(decimal.exponent + 1 - count), '0');
    } else {
        const auto integerDigits = static_cast<std::size_t>(decimal.exponent + 1);
        text += digits.substr(0, integerDigits);
        text += '.';
        text += digits.substr(integerDigits);
    }
    return text;
}

double RoundHalfEven(double value, int decimals) {
    if (!std::isfinite(value) || value == 0) return value;

    Decimal decimal = Decompose(value, std::chars_format::scientific, -1);
    const int kept = decimal.exponent + 1 + decimals;  // digits before the cut
    const int count = static_cast<int>(decimal.digits.size());
    if (kept >= count) return value;
    if (kept < 0) return decimal.negative ? -0.0 : 0.0;

    const char next = decimal.digits[static_cast<std::size_t>(kept)];
    const bool moreAfterNext = kept + 1 < count;  // shortest digits end in a non-zero
    const bool lastKeptOdd = kept > 0 && (decimal.digits[static_cast<std::size_t>(kept - 1)] - '0') % 2 == 1;
    const bool roundUp = next > '5' || (next == '5' && (moreAfterNext || lastKeptOdd));

    decimal.digits.resize(static_cast<std::size_t>(kept));
    if (roundUp) {
        int i = kept - 1;
        for (; i >= 0 && decimal.digits[static_cast<std::size_t>(i)] == '9'; --i) {
            decimal.digits[static_cast<std::size_t>(i)] = '0';
        }
        if (i >= 0) {
            ++decimal.digits[static_cast<std::size_t>(i)];
        } else {
            decimal.digits.insert(decimal.digits.begin(), '1');
        }
    }
    if (decimal.digits.empty()) return decimal.negative ? -0.0 : 0.0;
    return Compose(decimal, -decimals);
}

std::string RoundedText(double value, int decimals) {
    return NumberText(RoundHalfEven(value, decimals));
}

std::string TimeForm(double dayFraction) {
    double seconds = dayFraction * 86400.0;
    if (!std::isfinite(seconds)) seconds = 0;
    const double whole = std::round(std::fabs(seconds));
    const auto ofDay = static_cast<long>(std::fmod(whole, 86400.0));

    char text[32];
    std::snprintf(text, sizeof text, "%s%02ld:%02ld:%02ld", seconds < 0 && whole > 0 ? "-" : "",
                  ofDay / 3600, ofDay / 60 % 60, ofDay % 60);
    return text;
}

double LenientNumber(std::string_view text) {
    std::string accepted;
    bool mantissaDigits = false;
    bool point = false;
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && IsBlank(text[i])) ++i;
    };

    skipBlanks();
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) accepted += text[i++];
    for (skipBlanks(); i < text.size(); skipBlanks()) {
        const char c = text[i];
        if (IsDigit(c)) {
            mantissaDigits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
        accepted += c;
        ++i;
    }
    if (!mantissaDigits) return 0;

    // An exponent counts only when at least one digit follows its letter.
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        std::string exponent = "e";
        ++i;
        skipBlanks();
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) exponent += text[i++];
        bool exponentDigits = false;
        for (skipBlanks(); i < text.size() && IsDigit(text[i]); skipBlanks()) {
            exponent += text[i++];
            exponentDigits = true;
        }
        if (exponentDigits) accepted += exponent;
    }

    double value = 0;
    return ParseAccepted(accepted, value) ? value : 0;
}

std::optional<double> PlainNumber(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);

    std::size_t i = 0;
    auto digitsFrom = [&] {
        const std::size_t start = i;
        while (i < text.size() && IsDigit(text[i])) ++i;
        return i - start;
    };
    if (text[i] == '+' || text[i] == '-') ++i;
    std::size_t mantissaDigits = digitsFrom();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissaDigits += digitsFrom();
    }
    if (mantissaDigits == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (digitsFrom() == 0) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;

    double value = 0;
    if (!ParseAccepted(std::string(text), value)) return std::nullopt;
    return value;
}

}  // namespace otbor
