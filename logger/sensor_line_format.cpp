#include "logger/sensor_line_format.h"

#include <algorithm>
#include <cstdio>

#include "controller/sensor_line.h"
#include "logger/sensor_reading.h"

namespace otbor::logger {
namespace {

constexpr SensorField kRoleFields[kRoleCount] = {kDephlegmatorField, kPackingField, kThirdField};

// `text` right-aligned in `field`, which starts right after what `line` holds so far.
void PutField(std::string& line, SensorField field, const std::string& text) {
    line.resize(field.first - 1, ' ');
    line.append(field.Width() - std::min(text.size(), field.Width()), ' ');
    line.append(text, 0, field.Width());
}

std::string TimeText(const TimeOfDay& time) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", time.hour, time.minute, time.second);
    return text;
}

}  // namespace

std::string FormatSensorLine(const TimeOfDay& time, const LineReadings& readings) {
    std::string line;
    PutField(line, kTimeStampField, TimeText(time));
    for (std::size_t role = 0; role < kRoleCount; ++role) {
        const std::optional<int>& reading = readings[role];
        PutField(line, kRoleFields[role], reading ? CelsiusText(*reading) : "");
    }
    line += "\r\n";
    return line;
}

}  // namespace otbor::logger
