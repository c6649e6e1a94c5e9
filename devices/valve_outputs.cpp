#include "devices/valve_outputs.h"

#include <charconv>
#include <limits>
#include <string>

#include "devices/io_port_output.h"
#include "devices/no_output.h"
#include "devices/ppdev_output.h"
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

// A NUL would silently cut the path short when it reaches open().
std::optional<std::filesystem::path> ParsePath(std::string_view text) {
    if (text.empty() || text.find('\0') != std::string_view::npos) return std::nullopt;
    return std::filesystem::path(std::string(text));
}

std::unique_ptr<ValveOutput> OpenAutomatically() {
    auto port = std::make_unique<PpdevOutput>(std::filesystem::path(kDefaultParallelPort));
    if (port->IsOpen()) return port;
    return std::make_unique<NoOutput>("параллельный порт не найден, клапан не управляется (" +
                                      port->Problem() + ")");
}

}  // namespace

std::optional<PortSpec> ParsePortSpec(std::string_view text) {
    if (text == "auto") return PortSpec{PortKind::kAuto, {}, 0};
    if (text == "none") return PortSpec{PortKind::kNone, {}, 0};

    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view kind = text.substr(0, colon);
    const std::string_view target = text.substr(colon + 1);

    if (kind == "io") {
        const auto port = ParseIoPort(target);
        if (!port) return std::nullopt;
        return PortSpec{PortKind::kIoPort, {}, *port};
    }
    if (kind != "ppdev" && kind != "trace") return std::nullopt;
    const auto path = ParsePath(target);
    if (!path) return std::nullopt;
    return PortSpec{kind == "ppdev" ? PortKind::kPpdev : PortKind::kTrace, *path, 0};
}

std::unique_ptr<ValveOutput> OpenValveOutput(const PortSpec& port,
                                             std::chrono::steady_clock::time_point origin) {
    switch (port.kind) {
    case PortKind::kPpdev: return std::make_unique<PpdevOutput>(port.path);
    case PortKind::kIoPort: return std::make_unique<IoPortOutput>(port.ioPort);
    case PortKind::kTrace: return std::make_unique<TraceOutput>(port.path, origin);
    case PortKind::kNone:
        return std::make_unique<NoOutput>("вывод на порт отключён, клапан не управляется");
    case PortKind::kAuto: break;
    }
    return OpenAutomatically();
}

}  // namespace otbor
