#include "tests/logger/w1_tree.h"

#include "tests/support/file_contents.h"

namespace otbor::testing {
namespace fs = std::filesystem;

W1Tree::W1Tree(bool bulkRead) {
    fs::create_directories(Master());
    fs::create_directories(Devices());
    fs::create_directory_symlink(Master(), Devices() / "w1_bus_master1");
    WriteFile(Master() / "w1_master_name", "w1_bus_master1\n");
    if (bulkRead) WriteFile(BulkReadFile(), "0\n");
}

fs::path W1Tree::Devices() const { return scratch_ / "bus/w1/devices"; }

fs::path W1Tree::Master() const { return scratch_ / "devices/w1_bus_master1"; }

void W1Tree::SetSensor(const std::string& id, std::string_view text) {
    fs::create_directories(Master() / id);
    WriteFile(Master() / id / "w1_slave", text);
    if (!fs::exists(Devices() / id)) fs::create_directory_symlink(Master() / id, Devices() / id);
}

void W1Tree::RemoveSensor(const std::string& id) {
    fs::remove(Devices() / id);
    fs::remove_all(Master() / id);
}

fs::path W1Tree::BulkReadFile() const { return Master() / "therm_bulk_read"; }

std::string W1Tree::BulkReadText() const { return ReadFile(BulkReadFile()); }

}  // namespace otbor::testing
