#include "logger/w1_slave_text.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <string>
#include <vector>

namespace otbor::logger {
namespace {

std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    while ((start = line.find_first_not_of(" \t\r\n", start)) != std::string_view::npos) {
        const std::size_t end = std::min(line.find_first_of(" \t\r\n", start), line.size());
        words.push_back(line.substr(start, end - start));
        start = end;
    }
    return words;
}

// The whole of `text` as a number in `base`, else nothing.
template <typename Number>
std::optional<Number> WholeNumber(std::string_view text, int base) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The nine scratchpad bytes at the start of a line's words.
bool ReadScratchpad(const std::vector<std::string_view>& words, std::array<std::uint8_t, 9>& bytes) {
    if (words.size() < bytes.size()) return false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::optional<unsigned> byte = WholeNumber<unsigned>(words[i], 16);
        if (words[i].size() != 2 || !byte) return false;
        bytes[i] = static_cast<std::uint8_t>(*byte);
    }
    return true;
}

}  // namespace

std::optional<W1SlaveText> ParseW1SlaveText(std::string_view text) {
    const std::size_t firstEnd = text.find('\n');
    if (firstEnd == std::string_view::npos) return std::nullopt;
    const std::vector<std::string_view> first = Words(text.substr(0, firstEnd));
    const std::vector<std::string_view> second = Words(text.substr(firstEnd + 1));

    W1SlaveText parsed;
    // "bytes… : crc=XX YES|NO"
    if (!ReadScratchpad(first, parsed.scratchpad) || first.size() != 12 || first[9] != ":" ||
        !first[10].starts_with("crc=")) {
        return std::nullopt;
    }
    if (first[11] == "YES") {
        parsed.crcMatched = true;
    } else if (first[11] != "NO") {
        return std::nullopt;
    }

    // "bytes… t=MILLIDEGREES"
    std::array<std::uint8_t, 9> retained{};
    if (!ReadScratchpad(second, retained) || second.size() != 10 || !second[9].starts_with("t=")) {
        return std::nullopt;
    }
    const std::optional<int> milliCelsius = WholeNumber<int>(second[9].substr(2), 10);
    if (!milliCelsius) return std::nullopt;
    parsed.milliCelsius = *milliCelsius;
    return parsed;
}

}  // namespace otbor::logger
