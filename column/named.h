#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace otbor::column {

// The item of `items` named `name`, as the command line names it; nothing when none is.
template <typename Item>
const Item* FindNamed(const std::vector<Item>& items, std::string_view name) {
    const auto found = std::find_if(items.begin(), items.end(), [name](const Item& item) { return item.name == name; });
    return found == items.end() ? nullptr : &*found;
}

// Their names for a refusal: "normal, cooling-failure, …".
template <typename Item>
std::string NamesOf(const std::vector<Item>& items) {
    std::string names;
    for (const Item& item : items) names += (names.empty() ? "" : ", ") + std::string(item.name);
    return names;
}

}  // namespace otbor::column
