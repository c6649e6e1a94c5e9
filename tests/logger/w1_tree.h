#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "column/ds18b20.h"
#include "tests/support/scratch_directory.h"

namespace otbor::testing {

// What a DS18B20 answers, as the simulated column's sensors answer too.
using column::Ds18b20Scratchpad;
using column::PowerOnScratchpad;
using column::W1SlaveText;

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
