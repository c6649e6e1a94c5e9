#pragma once

#include <array>
#include <cstdint>
#include <string>

// What a DS18B20 temperature sensor answers, and how the kernel's w1_therm driver
// shows that answer in the sensor's w1_slave file.
namespace otbor::column {

// `celsius` as the sensor's 12-bit conversion gives it: in steps of 1/16 °C.
double Ds18b20Celsius(double celsius);

// The nine scratchpad bytes of a DS18B20 that has just measured `milliCelsius`.
std::array<std::uint8_t, 9> Ds18b20Scratchpad(int milliCelsius);

// The scratchpad of a DS18B20 right after power-on, before any conversion: 85 °C.
std::array<std::uint8_t, 9> PowerOnScratchpad();

// The w1_slave text the kernel shows for `scratchpad`: its CRC verdict on the first
// line, the temperature on the second. A mismatch shows a CRC other than the one read.
std::string W1SlaveText(const std::array<std::uint8_t, 9>& scratchpad, bool crcMatched, int milliCelsius);

// A good answer of a DS18B20 at `milliCelsius`.
std::string W1SlaveText(int milliCelsius);

}  // namespace otbor::column
