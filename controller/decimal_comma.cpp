#include "controller/decimal_comma.h"

#include <algorithm>
#include <cctype>

namespace otbor {
namespace {

bool AllDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

}  // namespace

std::optional<std::string> DecimalCommaMeaning(std::string_view field) {
    const std::size_t comma = field.find(',');
    if (comma == std::string_view::npos) return std::nullopt;  // the usual case, at once
    const std::size_t first = field.find_first_not_of(' ');
    const std::size_t last = field.find_last_not_of(' ');
    const std::string_view text = field.substr(first, last - first + 1);
    const std::size_t at = comma - first;
    if (!AllDigits(text.substr(0, at)) || !AllDigits(text.substr(at + 1))) return std::nullopt;
    std::string meant(text);
    meant[at] = '.';
    return meant;
}

}  // namespace otbor
