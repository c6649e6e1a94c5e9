#pragma once

#include <filesystem>

namespace otbor::sim {

// The barometer's part, as otbor-logger --list shows it.
inline constexpr char kBarometerName[] = "bmp280";

// A directory shaped like the kernel's /sys/bus/iio/devices with one barometer in it: a
// device folder (iio:device0) with its part's `name` and the pressure in
// `in_pressure_input`, in kPa as the bmp280 driver gives it. The pressure is replaced
// whole, so a reader never sees half of it.
class IioBarometerTree {
public:
    explicit IioBarometerTree(std::filesystem::path directory);  // throws filesystem_error

    void Show(double hPa);

    // The barometer leaves: its folder goes.
    void Remove();

private:
    std::filesystem::path Device() const { return directory_ / "iio:device0"; }

    std::filesystem::path directory_;
};

}  // namespace otbor::sim
