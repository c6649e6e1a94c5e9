// The one file that calls libgpiod, written for its 1.6 API (Debian 12).
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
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

class LibgpiodLine : public GpioLine {
public:
    LibgpiodLine(ChipHandle chip, gpiod_line* line) : chip_(std::move(chip)), line_(line) {}
    ~LibgpiodLine() override { ::gpiod_line_release(line_); }
    LibgpiodLine(const LibgpiodLine&) = delete;
    LibgpiodLine& operator=(const LibgpiodLine&) = delete;

    int SetLevel(bool high) override {
        return ::gpiod_line_set_value(line_, high ? 1 : 0) == 0 ? 0 : errno;
    }

private:
    ChipHandle chip_;
    gpiod_line* line_;
};

}  // namespace

std::variant<std::unique_ptr<GpioLine>, GpioLineRefusal> RequestGpioLine(const std::string& chip,
                                                                         const std::string& line,
                                                                         bool level) {
    std::string node;
    auto opened = OpenChip(chip, node);
    if (auto* refusal = std::get_if<GpioLineRefusal>(&opened)) return *refusal;
    ChipHandle handle = std::move(std::get<ChipHandle>(opened));

    const auto found = FindLine(handle.get(), line, node);
    if (const auto* refusal = std::get_if<GpioLineRefusal>(&found)) return *refusal;
    gpiod_line* held = std::get<gpiod_line*>(found);

    // The level is given with the request, so the line never shows another one.
    if (::gpiod_line_request_output(held, kConsumer, level ? 1 : 0) != 0) {
        const int error = errno;
        if (error != EBUSY) return RefusalFromErrno(error, node);
        GpioLineRefusal busy{.reason = Reason::kLineBusy, .chipNode = node};
        if (::gpiod_line_update(held) == 0 && ::gpiod_line_consumer(held) != nullptr) {
            busy.consumer = ::gpiod_line_consumer(held);
        }
        return busy;
    }
    return std::make_unique<LibgpiodLine>(std::move(handle), held);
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
