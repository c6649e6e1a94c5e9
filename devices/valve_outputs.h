#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "devices/valve_output.h"

namespace otbor {

// Where the valve byte goes, as the operator names it on the command line:
//   auto             /dev/parport0 when it can be claimed, otherwise none (the default)
//   ppdev:/dev/parportN   the Linux ppdev driver
//   io:888 or io:0x378    direct port I/O, root and x86 only, used only when asked for
//   gpio:CHIP:LINE[:active-low]   a GPIO line; CHIP a name, path, number or label, LINE an
//                    offset or a line name
//   serial:DEVICE[:dtr|:rts]   a serial port's DTR (default) or RTS line (":active-low" is
//                    parsed only so that the command line can refuse it)
//   trace:FILE       no hardware: one timed line per write appended to FILE
//   none             nothing is written
// Bit 0 of the byte opens the valve; a GPIO or modem line is driven high (asserted) for
// an open valve, or a GPIO line low with :active-low.
enum class PortKind { kAuto, kPpdev, kIoPort, kGpio, kSerial, kTrace, kNone };

enum class ModemLine { kDtr, kRts };

struct PortSpec {
    PortKind kind = PortKind::kAuto;
    std::filesystem::path path{};  // the ppdev or serial device, or the trace file
    std::uint16_t ioPort = 0;    // the I/O address for kIoPort
    std::string gpioChip{};      // kGpio: a chip name, path, number or label
    std::string gpioLine{};      // kGpio: a line offset or name
    ModemLine modemLine = ModemLine::kDtr;  // kSerial
    bool activeLow = false;                 // kGpio, kSerial: a low line opens the valve

    bool operator==(const PortSpec&) const = default;
};

inline constexpr std::string_view kDefaultPortSpec = "auto";
inline constexpr std::string_view kDefaultParallelPort = "/dev/parport0";

// nullopt for an unknown kind or a missing or malformed target.
std::optional<PortSpec> ParsePortSpec(std::string_view text);

// Never null. An output that opens is written closed (0) at once: a run that ended in
// the middle of a pulse may have left the valve open; when that write fails the output
// stays open with Problem() saying so. An output that cannot be opened comes back not
// open, with Problem() saying why. Destroying an output never writes to
// the port. `origin` is the moment trace times count from, normally the program's start.
std::unique_ptr<ValveOutput> OpenValveOutput(
    const PortSpec& port,
    std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now());

// The heater's permit output (gpio, serial or trace; nullptr for none), written off (0)
// at once as the valve's is written closed: at start the heating is not permitted. A
// serial line on the valve's own adapter is driven through the valve's open port.
std::unique_ptr<ValveOutput> OpenHeaterOutput(
    const PortSpec& heater, const PortSpec& valvePort, ValveOutput& valve,
    std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now());

}  // namespace otbor
