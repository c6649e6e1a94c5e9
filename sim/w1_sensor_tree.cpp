#include "sim/w1_sensor_tree.h"

#include "sim/whole_file.h"

namespace otbor::sim {
namespace fs = std::filesystem;

const char* SensorId(column::Sensor sensor) {
    switch (sensor) {
    case column::Sensor::kDephlegmator: return "28-000000000001";
    case column::Sensor::kPacking: return "28-000000000002";
    case column::Sensor::kStill: return "28-000000000003";
    }
    return "";
}

W1SensorTree::W1SensorTree(fs::path directory) : directory_(std::move(directory)) {
    fs::create_directories(Master());
    WriteWhole(Master() / "w1_master_name", "w1_bus_master1\n");
    WriteWhole(Master() / "therm_bulk_read", "0\n");
}

void W1SensorTree::Answer(column::Sensor sensor, const std::string& text) {
    const fs::path folder = Master() / SensorId(sensor);
    fs::create_directories(folder);
    WriteWhole(folder / "w1_slave", text);
    const fs::path link = directory_ / SensorId(sensor);
    if (!fs::is_symlink(link)) fs::create_directory_symlink(fs::path("w1_bus_master1") / SensorId(sensor), link);
}

void W1SensorTree::Remove(column::Sensor sensor) {
    fs::remove(directory_ / SensorId(sensor));
    fs::remove_all(Master() / SensorId(sensor));
}

bool W1SensorTree::Present(column::Sensor sensor) const { return fs::is_symlink(directory_ / SensorId(sensor)); }

}  // namespace otbor::sim
