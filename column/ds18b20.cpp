/*
 * Turns a temperature into a sensor's nine raw bytes and those bytes into the driver's two-line
 * text. The scratchpad builders finish with the CRC over the first eight bytes, and the text
 * prints that ninth byte again as its verdict.
 */
#include "column/ds18b20.h"

#include <cmath>
#include <cstdio>

namespace otbor::column {
namespace {

constexpr double kStepsPerDegree = 16;  // 12-bit resolution: 0.0625 °C

// The Dallas/Maxim 1-wire CRC-8 (x^8 + x^5 + x^4 + 1, least significant bit first).
std::uint8_t Crc8(const std::uint8_t* bytes, std::size_t count) {
    std::uint8_t crc = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t byte = bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            const bool mix = ((crc ^ byte) & 1) != 0;
            crc >>= 1;
            // 0x8C is the polynomial's low byte 0x31 with its bits reversed, because the register
            // shifts right.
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

double Ds18b20Celsius(double celsius) { return std::round(celsius * kStepsPerDegree) / kStepsPerDegree; }

std::array<std::uint8_t, 9> Ds18b20Scratchpad(int milliCelsius) {
    // Sixteenths of a degree in two's complement, low byte first: 25062 gives 400.99, rounded to
    // 401 or 0x0191, so the bytes are 91 01 and byte 6 is 0x0F.
    const auto raw = static_cast<std::int16_t>(std::lround(milliCelsius * kStepsPerDegree / 1000.0));
    const auto low = static_cast<std::uint8_t>(raw & 0xFF);
    // TH, TL and the 12-bit configuration as shipped; byte 6 counts what is left of the
    // last sixteenth, byte 7 is fixed.
    std::array<std::uint8_t, 9> bytes = {low, static_cast<std::uint8_t>((raw >> 8) & 0xFF), 0x4B, 0x46, 0x7F,
                                         0xFF, static_cast<std::uint8_t>(0x10 - (low & 0x0F)), 0x10, 0};
    bytes[8] = Crc8(bytes.data(), 8);
    return bytes;
}

std::array<std::uint8_t, 9> PowerOnScratchpad() {
    // 0x0550 is 1360 sixteenths, 85 °C. Byte 6 is 0x0C here, where a measured 85 °C gets 0x10.
    std::array<std::uint8_t, 9> bytes = {0x50, 0x05, 0x4B, 0x46, 0x7F, 0xFF, 0x0C, 0x10, 0};
    bytes[8] = Crc8(bytes.data(), 8);
    return bytes;
}

std::string W1SlaveText(const std::array<std::uint8_t, 9>& scratchpad, bool crcMatched, int milliCelsius) {
    char crc[3];
    // XOR with a nonzero constant changes any byte, so the CRC shown on a mismatch never equals
    // the ninth byte.
    std::snprintf(crc, sizeof crc, "%02x", crcMatched ? scratchpad[8] : static_cast<std::uint8_t>(scratchpad[8] ^ 0x5A));
    // The temperature comes from the argument, not from the bytes, so the caller must keep the two
    // in agreement.
    return HexBytes(scratchpad) + ": crc=" + crc + (crcMatched ? " YES\n" : " NO\n") + HexBytes(scratchpad) +
           "t=" + std::to_string(milliCelsius) + "\n";
}

std::string W1SlaveText(int milliCelsius) { return W1SlaveText(Ds18b20Scratchpad(milliCelsius), true, milliCelsius); }

}  // namespace otbor::column
