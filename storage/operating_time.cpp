#include "storage/operating_time.h"

#include <cctype>
#include <string_view>

namespace otbor {
namespace {

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

bool HasOperatingTimeShape(std::string_view text, bool mayBeCut) {
    if (text == "0") return true;
    constexpr std::string_view kShape = "00:00:00";  // each 0 a digit
    if (text.empty() || text.size() > kShape.size()) return false;
    if (text.size() < kShape.size() && !mayBeCut) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (kShape[i] == ':' ? text[i] != ':' : !IsDigit(text[i])) return false;
    }
    return true;
}

std::optional<int> ClockSeconds(std::string_view text) {
    if (text == "0" || !HasOperatingTimeShape(text, false)) return std::nullopt;
    const auto two = [&](std::size_t i) { return (text[i] - '0') * 10 + (text[i + 1] - '0'); };
    const int hours = two(0), minutes = two(3), seconds = two(6);
    if (hours > 23 || minutes > 59 || seconds > 59) return std::nullopt;
    return hours * 3600 + minutes * 60 + seconds;
}

}  // namespace otbor
