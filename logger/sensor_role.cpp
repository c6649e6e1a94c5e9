#include "logger/sensor_role.h"

namespace otbor::logger {

const char* RoleName(SensorRole role) {
    switch (role) {
    case SensorRole::kDephlegmator: return "дефлегматор";
    case SensorRole::kPacking: return "насадка";
    case SensorRole::kThird: return "третий";
    }
    return "";
}

}  // namespace otbor::logger
