#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace otbor::testing {

// A simulated chip of the kernel's gpio-sim, set up through configfs for one test and
// torn down after it: `lines` lines, line 5 named VALVE. Its lines' levels can be read
// back through sysfs.
class SimulatedGpioChip {
public:
    static constexpr const char* kRoot = "/sys/kernel/config/gpio-sim";

    explicit SimulatedGpioChip(unsigned int lines);
    ~SimulatedGpioChip();
    SimulatedGpioChip(const SimulatedGpioChip&) = delete;
    SimulatedGpioChip& operator=(const SimulatedGpioChip&) = delete;

    bool Live() const { return !chip_.empty(); }
    const std::string& Name() const { return chip_; }
    std::string Label() const;

    // The level the chip's line is driven at: "1" or "0".
    std::string Level(unsigned int offset) const;

    // The folder of a line's simulated level (sim_gpioN), whose `pull` sets the level an
    // input reads.
    std::filesystem::path LineFolder(unsigned int offset) const;
    // Pulls an input line up or down, as a sensor's output drives it: an edge each change.
    void Pull(unsigned int offset, bool up) const;

private:
    std::filesystem::path device_;
    std::string chip_;
    std::string platform_;
};

// Why a simulated chip cannot be had here, for GTEST_SKIP; nothing when `chip` is live.
std::optional<std::string> GpioSimMissing(const SimulatedGpioChip& chip);

}  // namespace otbor::testing
