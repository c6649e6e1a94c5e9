#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "tests/support/scratch_directory.h"

namespace otbor::testing {

// The nine scratchpad bytes of a DS18B20 that has just measured `milliCelsius`.
std::array<std::uint8_t, 9> Ds18b20Scratchpad(int milliCelsius);

// The scratchpad of a DS18B20 right after power-on, before any conversion: 85 °C.
std::array<std::uint8_t, 9> PowerOnScratchpad();

// The w1_slave text the kernel shows for `scratchpad`: its CRC verdict on the first
// line, the temperature on the second.
std::string W1SlaveText(const std::array<std::uint8_t, 9>& scratchpad, bool crcMatched, int milliCelsius);

// A good answer of a DS18B20 at `milliCelsius`.
std::string W1SlaveText(int milliCelsius);

// A scratch tree shaped like sysfs: bus/w1/devices (what --w1-dir names) holds links to
// devices/w1_bus_master1 and to each sensor's folder inside it, as the kernel shows
// them; the bus master has a therm_bulk_read file unless told otherwise.
class W1Tree {
public:
    explicit W1Tree(bool bulkRead = true);

    // What --w1-dir names.
    std::filesystem::path Devices() const;

    // A sensor that answers `text` on every read of its w1_slave.
    void SetSensor(const std::string& id, std::string_view text);
    void SetSensor(const std::string& id, int milliCelsius) { SetSensor(id, W1SlaveText(milliCelsius)); }

    // The sensor leaves the bus: its folder and its link go.
    void RemoveSensor(const std::string& id);

    std::filesystem::path BulkReadFile() const;
    std::string BulkReadText() const;

    const ScratchDirectory& Scratch() const { return scratch_; }

private:
    std::filesystem::path Master() const;

    ScratchDirectory scratch_;
};

}  // namespace otbor::testing
