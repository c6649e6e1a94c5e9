#include "logger/sensor_reading.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "devices/system_error_text.h"
#include "logger/w1_slave_text.h"

namespace otbor::logger {
namespace {

// After power-on byte 6 of the scratchpad holds 0x0C; any finished conversion rewrites
// it (to 0x10 for a true 85.000 °C on a DS18B20). The kernel's own conversion check
// uses the same sign.
constexpr std::size_t kPowerOnMarkByte = 6;
constexpr std::uint8_t kPowerOnMark = 0x0C;

SensorReading Fault(ReadingFault fault, int milliCelsius = 0) {
    return SensorReading{fault, milliCelsius, 0};
}

}  // namespace

SensorReading JudgeSlaveFile(const SlaveFile& file) {
    if (file.errorNumber == ENOENT || file.errorNumber == ENOTDIR) return Fault(ReadingFault::kMissing);
    if (file.errorNumber != 0) return SensorReading{ReadingFault::kUnreadable, 0, file.errorNumber};
    if (file.text.empty()) return Fault(ReadingFault::kNoAnswer);

    const std::optional<W1SlaveText> slave = ParseW1SlaveText(file.text);
    if (!slave) return Fault(ReadingFault::kMalformed);
    if (!slave->crcMatched) return Fault(ReadingFault::kCrcMismatch);
    const auto& bytes = slave->scratchpad;
    if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte == 0; })) {
        return Fault(ReadingFault::kAllZero);
    }
    const int milliCelsius = slave->milliCelsius;
    if (milliCelsius == kPowerOnMilliCelsius && bytes[kPowerOnMarkByte] == kPowerOnMark) {
        return Fault(ReadingFault::kPowerOn, milliCelsius);
    }
    if (milliCelsius < kLowestMilliCelsius || milliCelsius > kHighestMilliCelsius) {
        return Fault(ReadingFault::kOutOfRange, milliCelsius);
    }
    return SensorReading{ReadingFault::kNone, milliCelsius, 0};
}

std::string CelsiusText(int milliCelsius) {
    const long long magnitude = std::llabs(static_cast<long long>(milliCelsius));
    const std::string thousandths = std::to_string(1000 + magnitude % 1000).substr(1);
    return (milliCelsius < 0 ? "-" : "") + std::to_string(magnitude / 1000) + "." + thousandths;
}

std::string FaultText(const SensorReading& reading) {
    switch (reading.fault) {
    case ReadingFault::kNone: return "";
    case ReadingFault::kMissing: return "датчик не найден на шине 1-wire";
    case ReadingFault::kUnreadable: return "не читается: " + SystemErrorText(reading.errorNumber);
    case ReadingFault::kNoAnswer: return "датчик не ответил";
    case ReadingFault::kMalformed: return "непонятный ответ датчика";
    case ReadingFault::kCrcMismatch: return "ошибка контрольной суммы (CRC), и при повторном чтении тоже";
    case ReadingFault::kAllZero: return "все байты ответа нулевые (замыкание линии данных?)";
    case ReadingFault::kPowerOn:
        return CelsiusText(reading.milliCelsius) + " °C — значение после включения питания, а не измерение";
    case ReadingFault::kOutOfRange:
        return CelsiusText(reading.milliCelsius) + " °C — вне диапазона датчика (−55…125 °C)";
    }
    return "";
}

}  // namespace otbor::logger
