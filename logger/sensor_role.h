#pragma once

#include <cstddef>
#include <string>

namespace otbor::logger {

// What a probe measures, which is also the column its readings go to.
enum class SensorRole { kDephlegmator, kPacking, kThird };

inline constexpr std::size_t kRoleCount = 3;

// The role as the operator calls it: "дефлегматор", "насадка", "третий".
const char* RoleName(SensorRole role);

// One probe the logger reads: its role and its 1-wire id, such as "28-00000a000001".
struct Probe {
    SensorRole role;
    std::string id;
};

}  // namespace otbor::logger
