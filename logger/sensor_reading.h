#pragma once

#include <string>

#include "controller/ds18b20_range.h"
#include "logger/sensor_bus.h"

namespace otbor::logger {

// Why a sensor gave no reading that may be written.
enum class ReadingFault {
    kNone,
    kMissing,       // no such sensor (any more): its folder or w1_slave is gone
    kUnreadable,    // w1_slave could not be opened or read
    kNoAnswer,      // the kernel gave an empty answer: the sensor did not respond
    kMalformed,     // the answer does not have the w1_slave shape
    kCrcMismatch,   // the bytes arrived damaged (the check sum did not match)
    kAllZero,       // every scratchpad byte 0: the data line is held low or shorted
    kPowerOn,       // 85.000 °C, the value a sensor holds after power-on, not a measurement
    kOutOfRange,    // beyond what the sensor can measure, −55..125 °C
};

// One sensor's answer: a temperature, or why there is none.
struct SensorReading {
    ReadingFault fault = ReadingFault::kNone;
    int milliCelsius = 0;  // the reading; for kPowerOn and kOutOfRange the rejected value
    int errorNumber = 0;   // for kUnreadable

    bool Valid() const { return fault == ReadingFault::kNone; }
};

// Judges one read of w1_slave on its own. That an 85.000 °C can also be a power-on value
// when the scratchpad does not show it depends on what came before (PowerOnGuard).
SensorReading JudgeSlaveFile(const SlaveFile& file);

// Thousandths of a degree as "78.125", "-0.500": always three decimals and ".", whatever
// the locale.
std::string CelsiusText(int milliCelsius);

// Why there is no reading, in Russian: "ошибка контрольной суммы (CRC)".
std::string FaultText(const SensorReading& reading);

}  // namespace otbor::logger
