#include "tests/logger/w1_tree.h"

#include <cmath>
#include <cstdio>

#include "tests/support/file_contents.h"

namespace otbor::testing {
namespace {

namespace fs = std::filesystem;

// The Dallas/Maxim 1-wire CRC-8 (x^8 + x^5 + x^4 + 1, least significant bit first).
std::uint8_t Crc8(const std::uint8_t* bytes, std::size_t count) {
    std::uint8_t crc = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t byte = bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            const bool mix = ((crc ^ byte) & 1) != 0;
            crc >>= 1;
            if (mix) crc ^= 0x8C;
            byte >>= 1;
        }
    }
    return crc;
}

std::string HexBytes(const std::array<std::uint8_t, 9>& bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x ", byte);
        text += hex;
    }
    return text;
}

}  // namespace

std::array<std::uint8_t, 9> Ds18b20Scratchpad(int milliCelsius) {
    const auto raw = static_cast<std::int16_t>(std::lround(milliCelsius * 16 / 1000.0));
    const auto low = static_cast<std::uint8_t>(raw & 0xFF);
    // TH, TL and the 12-bit configuration as shipped; byte 6 counts what is left of the
    // last sixteenth, byte 7 is fixed.
    std::array<std::uint8_t, 9> bytes = {low, static_cast<std::uint8_t>((raw >> 8) & 0xFF), 0x4B, 0x46, 0x7F,
                                         0xFF, static_cast<std::uint8_t>(0x10 - (low & 0x0F)), 0x10, 0};
    bytes[8] = Crc8(bytes.data(), 8);
    return bytes;
}

std::array<std::uint8_t, 9> PowerOnScratchpad() {
    std::array<std::uint8_t, 9> bytes = {0x50, 0x05, 0x4B, 0x46, 0x7F, 0xFF, 0x0C, 0x10, 0};
    bytes[8] = Crc8(bytes.data(), 8);
    return bytes;
}

std::string W1SlaveText(const std::array<std::uint8_t, 9>& scratchpad, bool crcMatched, int milliCelsius) {
    char crc[3];
    std::snprintf(crc, sizeof crc, "%02x", crcMatched ? scratchpad[8] : static_cast<std::uint8_t>(scratchpad[8] ^ 0x5A));
    return HexBytes(scratchpad) + ": crc=" + crc + (crcMatched ? " YES\n" : " NO\n") + HexBytes(scratchpad) +
           "t=" + std::to_string(milliCelsius) + "\n";
}

std::string W1SlaveText(int milliCelsius) { return W1SlaveText(Ds18b20Scratchpad(milliCelsius), true, milliCelsius); }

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
