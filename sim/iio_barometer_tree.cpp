#include "sim/iio_barometer_tree.h"

#include <cstdio>
#include <string>

#include "sim/whole_file.h"

namespace otbor::sim {
namespace fs = std::filesystem;

IioBarometerTree::IioBarometerTree(fs::path directory) : directory_(std::move(directory)) {
    fs::create_directories(Device());
    WriteWhole(Device() / "name", std::string(kBarometerName) + "\n");
}

void IioBarometerTree::Show(double hPa) {
    char kPa[32];
    std::snprintf(kPa, sizeof kPa, "%.9f\n", hPa / 10);
    WriteWhole(Device() / "in_pressure_input", kPa);
}

void IioBarometerTree::Remove() { fs::remove_all(Device()); }

}  // namespace otbor::sim
