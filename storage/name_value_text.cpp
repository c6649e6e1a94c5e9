#include "storage/name_value_text.h"

#include <algorithm>

namespace otbor {

NameValuePairs ReadNameValueText(std::string_view text) {
    NameValuePairs pairs;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::size_t equals = line.find('=');
        if (line.starts_with('#') || equals == std::string_view::npos) continue;
        pairs.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    }
    return pairs;
}

std::string NameValueText(std::string_view comment, const NameValuePairs& pairs) {
    std::string text = "# " + std::string(comment) + "\n";
    for (const auto& [name, value] : pairs) text += name + "=" + value + "\n";
    return text;
}

}  // namespace otbor
