#pragma once

#include <cstddef>
#include <string_view>

namespace otbor {

// One field of a sensor file line, by 1-based character position, both ends included.
// The logger writes these fields and the controller reads them; nothing else on the
// line counts.
struct SensorField {
    std::size_t first;
    std::size_t last;

    constexpr std::size_t Width() const { return last - first + 1; }
};

// Free for the logger, which puts its time stamp here; the controller does not read it.
inline constexpr SensorField kTimeStampField{1, 9};
inline constexpr SensorField kDephlegmatorField{10, 18};
inline constexpr SensorField kPackingField{20, 28};
inline constexpr SensorField kThirdField{30, 38};

// What `line` holds at `positions`: empty where the line does not reach, shorter where it
// ends inside the field.
inline std::string_view FieldOf(std::string_view line, SensorField positions) {
    if (line.size() < positions.first) return {};
    return line.substr(positions.first - 1, positions.Width());
}

}  // namespace otbor
