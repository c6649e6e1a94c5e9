#pragma once

#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace otbor {

// A GPIO line held as an output, in terms of no particular libgpiod version: only
// gpio_line_libgpiod1.cpp calls the library, so moving to another version of its API
// replaces that one file.
class GpioLine {
public:
    virtual ~GpioLine() = default;  // releases the line, which keeps its level

    // 0, or the errno of the failure.
    virtual int SetLevel(bool high) = 0;
};

// Why a line could not be had.
struct GpioLineRefusal {
    enum class Reason { kNoChip, kNotAChip, kNoLine, kLineBusy, kAccessRefused, kSystemError };
    Reason reason = Reason::kSystemError;
    std::string chipNode{};      // the chip's device node, once the chip was found
    unsigned int lineCount = 0;  // kNoLine: how many lines the chip has
    std::string consumer{};      // kLineBusy: who holds the line, when the kernel says
    int error = 0;               // kSystemError: the errno
};

// Opens `chip` (a name such as gpiochip0, a path, or a chip's label) and requests `line`
// (an offset, or a line's name) as an output at `level`, for the consumer "otbor".
std::variant<std::unique_ptr<GpioLine>, GpioLineRefusal> RequestGpioLine(const std::string& chip,
                                                                         const std::string& line,
                                                                         bool level);

struct GpioChipInfo {
    std::string name{};   // gpiochip0
    std::string label{};  // empty when the chip could not be opened
};

// The chips this system has, in the order of their names.
std::vector<GpioChipInfo> ListGpioChips();

}  // namespace otbor
