// The one file that calls libgpiod, written for its 1.6 API (Debian 12).
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <filesystem>
#include <span>
#include <system_error>

#include <gpiod.h>

#include "devices/gpio_line.h"

namespace otbor {
namespace {

constexpr char kConsumer[] = "otbor";

struct ChipCloser {
    void operator()(gpiod_chip* chip) const { ::gpiod_chip_close(chip); }
};
using ChipHandle = std::unique_ptr<gpiod_chip, ChipCloser>;

using Reason = GpioLineRefusal::Reason;

GpioLineRefusal RefusalFromErrno(int error, const std::string& node) {
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO: return {.reason = Reason::kNoChip};
    case ENOTTY:
    case EISDIR: return {.reason = Reason::kNotAChip, .chipNode = node};
    case EACCES:
    case EPERM: return {.reason = Reason::kAccessRefused, .chipNode = node};
    default: return {.reason = Reason::kSystemError, .chipNode = node, .error = error};
    }
}

bool IsNumber(const std::string& text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// A chip is named by its path, by its name under /dev/, by its number (as gpioset takes
// it), or else by its label.
std::variant<ChipHandle, GpioLineRefusal> OpenChip(const std::string& chip, std::string& node) {
    const bool isPath = chip.find('/') != std::string::npos;
    node = isPath ? chip : "/dev/" + (IsNumber(chip) ? "gpiochip" + chip : chip);
    std::error_code ignored;
    if (!isPath && !std::filesystem::exists(node, ignored)) {
        if (gpiod_chip* byLabel = ::gpiod_chip_open_by_label(chip.c_str())) {
            node = std::string("/dev/") + ::gpiod_chip_name(byLabel);
            return ChipHandle(byLabel);
        }
        return GpioLineRefusal{.reason = Reason::kNoChip};
    }
    if (gpiod_chip* opened = ::gpiod_chip_open(node.c_str())) return ChipHandle(opened);
    return RefusalFromErrno(errno, node);
}

// A line is named by its offset when the text is a number, otherwise by its name.
std::variant<gpiod_line*, GpioLineRefusal> FindLine(gpiod_chip* chip, const std::string& line,
                                                    const std::string& node) {
    const unsigned int count = ::gpiod_chip_num_lines(chip);
    const GpioLineRefusal noLine{.reason = Reason::kNoLine, .chipNode = node, .lineCount = count};
    unsigned int offset = 0;
    const char* end = line.data() + line.size();
    const auto [stop, error] = std::from_chars(line.data(), end, offset);
    gpiod_line* found = nullptr;
    if (error == std::errc() && stop == end) {
        if (offset >= count) return noLine;
        found = ::gpiod_chip_get_line(chip, offset);
    } else if (IsNumber(line)) {
        return noLine;  // a number too big for any chip
    } else {
        found = ::gpiod_chip_find_line(chip, line.c_str());
        if (found == nullptr && errno == ENOENT) return noLine;
    }
    if (found == nullptr) return RefusalFromErrno(errno, node);
    return found;
}

// A line requested from an open chip; released, with its chip closed, when it goes.
class HeldLine {
public:
    HeldLine(ChipHandle chip, gpiod_line* line) : chip_(std::move(chip)), line_(line) {}
    ~HeldLine() { ::gpiod_line_release(line_); }
    HeldLine(const HeldLine&) = delete;
    HeldLine& operator=(const HeldLine&) = delete;

protected:
    gpiod_line* Line() const { return line_; }

private:
    ChipHandle chip_;
    gpiod_line* line_;
};

class LibgpiodLine : public GpioLine, private HeldLine {
public:
    using HeldLine::HeldLine;

    int SetLevel(bool high) override {
        return ::gpiod_line_set_value(Line(), high ? 1 : 0) == 0 ? 0 : errno;
    }
};

class LibgpiodEdges : public GpioEdges, private HeldLine {
public:
    using HeldLine::HeldLine;

    GpioEdgeCount Wait(std::chrono::nanoseconds timeout) override {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
        const timespec limit{static_cast<time_t>(seconds.count()),
                             static_cast<long>((timeout - seconds).count())};
        const int ready = ::gpiod_line_event_wait(Line(), &limit);
        if (ready <= 0) return {0, ready < 0 ? errno : 0};
        std::array<gpiod_line_event, 64> events{};
        const int read = ::gpiod_line_event_read_multiple(Line(), events.data(), events.size());
        if (read < 0) return {0, errno};
        const auto taken = std::span(events).first(static_cast<std::size_t>(read));
        return {static_cast<int>(std::ranges::count(taken, GPIOD_LINE_EVENT_RISING_EDGE,
                                                    &gpiod_line_event::event_type)),
                0};
    }
};

// The chip opened and the line found, or why not.
struct FoundLine {
    ChipHandle chip;
    gpiod_line* line = nullptr;
    std::string node;
};

std::variant<FoundLine, GpioLineRefusal> FindChipLine(const std::string& chip, const std::string& line) {
    FoundLine found;
    auto opened = OpenChip(chip, found.node);
    if (auto* refusal = std::get_if<GpioLineRefusal>(&opened)) return *refusal;
    found.chip = std::move(std::get<ChipHandle>(opened));
    const auto inChip = FindLine(found.chip.get(), line, found.node);
    if (const auto* refusal = std::get_if<GpioLineRefusal>(&inChip)) return *refusal;
    found.line = std::get<gpiod_line*>(inChip);
    return found;
}

// After a request of `found.line` failed with `error`.
GpioLineRefusal RequestRefusal(int error, const FoundLine& found) {
    if (error != EBUSY) return RefusalFromErrno(error, found.node);
    GpioLineRefusal busy{.reason = Reason::kLineBusy, .chipNode = found.node};
    if (::gpiod_line_update(found.line) == 0 && ::gpiod_line_consumer(found.line) != nullptr) {
        busy.consumer = ::gpiod_line_consumer(found.line);
    }
    return busy;
}

}  // namespace

std::variant<std::unique_ptr<GpioLine>, GpioLineRefusal> RequestGpioLine(const std::string& chip,
                                                                         const std::string& line,
                                                                         bool level) {
    auto found = FindChipLine(chip, line);
    if (auto* refusal = std::get_if<GpioLineRefusal>(&found)) return *refusal;
    FoundLine& held = std::get<FoundLine>(found);
    // The level is given with the request, so the line never shows another one.
    if (::gpiod_line_request_output(held.line, kConsumer, level ? 1 : 0) != 0) {
        return RequestRefusal(errno, held);
    }
    return std::make_unique<LibgpiodLine>(std::move(held.chip), held.line);
}

std::variant<std::unique_ptr<GpioEdges>, GpioLineRefusal> RequestGpioEdges(const std::string& chip,
                                                                           const std::string& line,
                                                                           const std::string& consumer) {
    auto found = FindChipLine(chip, line);
    if (auto* refusal = std::get_if<GpioLineRefusal>(&found)) return *refusal;
    FoundLine& held = std::get<FoundLine>(found);
    if (::gpiod_line_request_rising_edge_events(held.line, consumer.c_str()) != 0) {
        return RequestRefusal(errno, held);
    }
    return std::make_unique<LibgpiodEdges>(std::move(held.chip), held.line);
}

std::vector<GpioChipInfo> ListGpioChips() {
    std::vector<GpioChipInfo> chips;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("gpiochip")) continue;
        GpioChipInfo chip{.name = name};
        const ChipHandle opened{::gpiod_chip_open(entry.path().c_str())};
        if (opened && ::gpiod_chip_label(opened.get()) != nullptr) {
            chip.label = ::gpiod_chip_label(opened.get());
        }
        chips.push_back(chip);
    }
    std::ranges::sort(chips, {}, &GpioChipInfo::name);
    return chips;
}

}  // namespace otbor
