#include "devices/valve_outputs.h"

#include <charconv>
#include <limits>
#include <system_error>
#include <string>

#include "devices/gpio_output.h"
#include "devices/io_port_output.h"
#include "devices/no_output.h"
#include "devices/ppdev_output.h"
#include "devices/serial_output.h"
#include "devices/trace_output.h"

namespace otbor {
namespace {

// Decimal, or hexadecimal after "0x"; the whole text must be the number.
std::optional<std::uint16_t> ParseIoPort(std::string_view text) {
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    unsigned long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, base);
    if (text.empty() || error != std::errc() || stop != end ||
        value > std::numeric_limits<std::uint16_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

// Empty text names nothing, and a NUL would silently cut a name short when it reaches
// the system.
bool IsUsableName(std::string_view text) {
    return !text.empty() && text.find('\0') == std::string_view::npos;
}

std::optional<std::filesystem::path> ParsePath(std::string_view text) {
    if (!IsUsableName(text)) return std::nullopt;
    return std::filesystem::path(std::string(text));
}

// Takes ":word" off the end of `text`; whether it was there.
bool TakeSuffix(std::string_view& text, std::string_view word) {
    if (text.size() <= word.size() || !text.ends_with(word) ||
        text[text.size() - word.size() - 1] != ':') {
        return false;
    }
    text.remove_suffix(word.size() + 1);
    return true;
}

// The last ':'-separated part of `text`, or all of it.
std::string_view LastPart(std::string_view text) {
    const std::size_t colon = text.rfind(':');
    return colon == std::string_view::npos ? text : text.substr(colon + 1);
}

bool IsOptionWord(std::string_view part) {
    return part == "active-low" || part == "dtr" || part == "rts";
}

// The suffixes are taken from the right, so a chip label or a device path may itself
// hold colons (/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0).
std::optional<PortSpec> ParseGpio(std::string_view target) {
    PortSpec port{.kind = PortKind::kGpio};
    port.activeLow = TakeSuffix(target, "active-low");
    const std::size_t colon = target.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view chip = target.substr(0, colon);
    const std::string_view line = target.substr(colon + 1);
    if (!IsUsableName(chip) || !IsUsableName(line) || IsOptionWord(line) ||
        IsOptionWord(LastPart(chip))) {
        return std::nullopt;
    }
    port.gpioChip = chip;
    port.gpioLine = line;
    return port;
}

std::optional<PortSpec> ParseSerial(std::string_view target) {
    PortSpec port{.kind = PortKind::kSerial};
    port.activeLow = TakeSuffix(target, "active-low");
    if (TakeSuffix(target, "rts")) {
        port.modemLine = ModemLine::kRts;
    } else {
        TakeSuffix(target, "dtr");
    }
    // An option left over is one repeated or out of order, not a part of the path.
    const auto path = ParsePath(target);
    if (!path || IsOptionWord(LastPart(target))) return std::nullopt;
    port.path = *path;
    return port;
}

std::unique_ptr<ValveOutput> OpenAutomatically() {
    const std::filesystem::path device(kDefaultParallelPort);
    auto port = std::make_unique<PpdevOutput>(device);
    if (port->IsOpen()) return port;
    // A port that is there but busy or forbidden is not "not found".
    std::error_code ignored;
    const char* what = std::filesystem::exists(device, ignored) ? "параллельный порт не открыт"
                                                                : "параллельный порт не найден";
    return std::make_unique<NoOutput>(std::string(what) + ", клапан не управляется (" +
                                      port->Problem() + ")");
}

std::unique_ptr<ValveOutput> OpenPort(const PortSpec& port,
                                      std::chrono::steady_clock::time_point origin) {
    switch (port.kind) {
    case PortKind::kPpdev: return std::make_unique<PpdevOutput>(port.path);
    case PortKind::kIoPort: return std::make_unique<IoPortOutput>(port.ioPort);
    case PortKind::kGpio:
        return std::make_unique<GpioOutput>(port.gpioChip, port.gpioLine, port.activeLow);
    case PortKind::kSerial:
        return std::make_unique<SerialOutput>(port.path, port.modemLine);
    case PortKind::kTrace: return std::make_unique<TraceOutput>(port.path, origin);
    case PortKind::kNone:
        return std::make_unique<NoOutput>("вывод на порт отключён, клапан не управляется");
    case PortKind::kAuto: break;
    }
    return OpenAutomatically();
}

}  // namespace

std::optional<PortSpec> ParsePortSpec(std::string_view text) {
    if (text == "auto") return PortSpec{.kind = PortKind::kAuto};
    if (text == "none") return PortSpec{.kind = PortKind::kNone};

    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view kind = text.substr(0, colon);
    const std::string_view target = text.substr(colon + 1);

    if (kind == "gpio") return ParseGpio(target);
    if (kind == "serial") return ParseSerial(target);
    if (kind == "io") {
        const auto port = ParseIoPort(target);
        if (!port) return std::nullopt;
        return PortSpec{.kind = PortKind::kIoPort, .ioPort = *port};
    }
    if (kind != "ppdev" && kind != "trace") return std::nullopt;
    const auto path = ParsePath(target);
    if (!path) return std::nullopt;
    return PortSpec{.kind = kind == "ppdev" ? PortKind::kPpdev : PortKind::kTrace, .path = *path};
}

namespace {

// The valve's adapter is already open, locked and exclusive: its other line is driven
// through it.
std::unique_ptr<ValveOutput> OpenBesideValve(const PortSpec& heater, const PortSpec& valvePort,
                                             ValveOutput& valve) {
    if (heater.kind != PortKind::kSerial || valvePort.kind != PortKind::kSerial) return nullptr;
    std::error_code ignored;
    if (heater.path != valvePort.path && !std::filesystem::equivalent(heater.path, valvePort.path, ignored)) {
        return nullptr;
    }
    auto* serialValve = dynamic_cast<SerialOutput*>(&valve);
    return serialValve ? serialValve->OtherLine(LineUse::kHeater) : nullptr;
}

std::unique_ptr<ValveOutput> OpenHeaterPort(const PortSpec& heater,
                                            std::chrono::steady_clock::time_point origin) {
    if (heater.kind == PortKind::kSerial) {
        return std::make_unique<SerialOutput>(heater.path, heater.modemLine,
                                              std::make_unique<SerialPortCalls>(), LineUse::kHeater);
    }
    return OpenPort(heater, origin);
}

}  // namespace

std::unique_ptr<ValveOutput> OpenHeaterOutput(const PortSpec& heater, const PortSpec& valvePort,
                                              ValveOutput& valve,
                                              std::chrono::steady_clock::time_point origin) {
    if (heater.kind == PortKind::kNone) return nullptr;
    std::unique_ptr<ValveOutput> output = OpenBesideValve(heater, valvePort, valve);
    if (!output) output = OpenHeaterPort(heater, origin);
    // A run that ended with the heating permitted left its line so.
    if (output->IsOpen()) output->Write(0);
    return output;
}

std::unique_ptr<ValveOutput> OpenValveOutput(const PortSpec& port,
                                             std::chrono::steady_clock::time_point origin) {
    std::unique_ptr<ValveOutput> output = OpenPort(port, origin);
    // A run killed in the middle of a pulse left the port at 1, and without this the
    // valve would stay open until a cycle gives a positive open time.
    if (output->IsOpen()) output->Write(0);
    return output;
}

}  // namespace otbor
