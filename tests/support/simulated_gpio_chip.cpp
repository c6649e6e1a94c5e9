#include "tests/support/simulated_gpio_chip.h"

#include <unistd.h>

#include "tests/support/file_contents.h"

namespace otbor::testing {
namespace {

namespace fs = std::filesystem;

std::string Unique() { return "otbor-" + std::to_string(::getpid()); }

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace

SimulatedGpioChip::SimulatedGpioChip(unsigned int lines) : device_(fs::path(kRoot) / Unique()) {
    std::error_code error;
    fs::create_directory(device_, error);
    fs::create_directory(device_ / "bank0", error);
    fs::create_directory(device_ / "bank0" / "line5", error);
    if (error) return;
    WriteFile(device_ / "bank0" / "num_lines", std::to_string(lines));
    WriteFile(device_ / "bank0" / "label", Label());
    WriteFile(device_ / "bank0" / "line5" / "name", "VALVE");
    WriteFile(device_ / "live", "1");
    chip_ = Trimmed(ReadFile(device_ / "bank0" / "chip_name"));
    platform_ = Trimmed(ReadFile(device_ / "dev_name"));
}

SimulatedGpioChip::~SimulatedGpioChip() {
    std::error_code ignored;
    WriteFile(device_ / "live", "0");
    fs::remove(device_ / "bank0" / "line5", ignored);
    fs::remove(device_ / "bank0", ignored);
    fs::remove(device_, ignored);
}

std::string SimulatedGpioChip::Label() const { return "otbor-test-" + std::to_string(::getpid()); }

std::string SimulatedGpioChip::Level(unsigned int offset) const {
    return Trimmed(ReadFile(LineFolder(offset) / "value"));
}

fs::path SimulatedGpioChip::LineFolder(unsigned int offset) const {
    return fs::path("/sys/devices/platform") / platform_ / chip_ / ("sim_gpio" + std::to_string(offset));
}

void SimulatedGpioChip::Pull(unsigned int offset, bool up) const {
    WriteFile(LineFolder(offset) / "pull", up ? "pull-up" : "pull-down");
}

std::optional<std::string> GpioSimMissing(const SimulatedGpioChip& chip) {
    if (!fs::exists(SimulatedGpioChip::kRoot)) {
        return std::string("the kernel's gpio-sim is not available here (") +
               SimulatedGpioChip::kRoot +
               " does not exist: load the gpio-sim module with configfs mounted)";
    }
    if (!chip.Live()) return "gpio-sim did not create a chip (needs root)";
    return std::nullopt;
}

}  // namespace otbor::testing
