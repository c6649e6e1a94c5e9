#pragma once

#include <cstddef>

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

}  // namespace otbor
