#include "controller/text_forms.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "controller/decimal_digits.h"

namespace otbor {
namespace {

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

    const DecimalDigits digits = DigitsOf(value, 15);
    const int decimals = static_cast<int>(digits.digits.size()) - digits.exponent - 1;
    return FixedText(digits, std::max(decimals, 0));
}

std::string ExactText(double value) {
    char text[400];
    return std::string(text, std::to_chars(text, text + sizeof text, value, std::chars_format::fixed).ptr);
}

double RoundHalfEven(double value, int decimals) {
    if (!std::isfinite(value) || value == 0) return value;
    DecimalDigits digits = DigitsOf(value);
    RoundDigits(digits, decimals);
    return ValueOf(digits);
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
