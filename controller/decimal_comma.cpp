#include "controller/decimal_comma.h"

namespace otbor {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsSign(char c) { return c == '+' || c == '-'; }

// The nearest character before `at` that is not a blank; npos when there is none.
std::size_t NonBlankBefore(std::string_view field, std::size_t at) {
    while (at > 0 && IsBlank(field[at - 1])) --at;
    return at == 0 ? std::string_view::npos : at - 1;
}

std::size_t NonBlankAfter(std::string_view field, std::size_t at) {
    ++at;
    while (at < field.size() && IsBlank(field[at])) ++at;
    return at == field.size() ? std::string_view::npos : at;
}

bool IsDecimalComma(std::string_view field, std::size_t comma) {
    const std::size_t before = NonBlankBefore(field, comma);
    const std::size_t after = NonBlankAfter(field, comma);
    return before != std::string_view::npos && after != std::string_view::npos &&
           IsDigit(field[before]) && IsDigit(field[after]);
}

// The digits, blanks aside, that end at `comma` and begin after it, joined by a point,
// with the sign that comes right before the digits.
std::string NumberAround(std::string_view field, std::size_t comma) {
    std::size_t start = comma;
    while (start > 0 && (IsDigit(field[start - 1]) || IsBlank(field[start - 1]))) --start;
    std::string meant;
    if (start > 0 && IsSign(field[start - 1])) meant += field[start - 1];
    for (std::size_t i = start; i < comma; ++i) {
        if (IsDigit(field[i])) meant += field[i];
    }
    meant += '.';
    for (std::size_t i = comma + 1; i < field.size() && (IsDigit(field[i]) || IsBlank(field[i])); ++i) {
        if (IsDigit(field[i])) meant += field[i];
    }
    return meant;
}

}  // namespace

std::optional<std::string> DecimalCommaMeaning(std::string_view field) {
    for (std::size_t comma = field.find(','); comma != std::string_view::npos;
         comma = field.find(',', comma + 1)) {
        if (IsDecimalComma(field, comma)) return NumberAround(field, comma);
    }
    return std::nullopt;
}

}  // namespace otbor
