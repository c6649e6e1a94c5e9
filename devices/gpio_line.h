#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace otbor {

// GPIO lines, held as an output or as an input whose edges are counted, in terms of no
// particular libgpiod version: only gpio_line_libgpiod1.cpp calls the library, so moving
// to another version of its API replaces that one file.
class GpioLine {
public:
    virtual ~GpioLine() = default;  // releases the line, which keeps its level

    // 0, or the errno of the failure.
    virtual int SetLevel(bool high) = 0;
};

// What one wait for a line's edges brought.
struct GpioEdgeCount {
    int rising = 0;  // rising edges taken
    int error = 0;   // the errno of a wait or a read that failed, else 0
};

// A GPIO line held as an input whose rising edges the kernel queues for the program
// (libgpiod's line events), so that none is lost while the program does something else.
class GpioEdges {
public:
    virtual ~GpioEdges() = default;  // releases the line

    // Waits up to `timeout` for edges and takes every one queued.
    virtual GpioEdgeCount Wait(std::chrono::nanoseconds timeout) = 0;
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

// Opens `chip` and requests `line` as GpioLine above does, as an input whose rising edges
// are queued for `consumer`.
std::variant<std::unique_ptr<GpioEdges>, GpioLineRefusal> RequestGpioEdges(const std::string& chip,
                                                                           const std::string& line,
                                                                           const std::string& consumer);

// Why `line` of `chip` could not be had, one Russian phrase: a missing chip is named with
// the chips there are, a missing line with the lines its chip has.
std::string GpioRefusalText(const std::string& chip, const std::string& line,
                            const GpioLineRefusal& refusal);

// "линию «17» GPIO-чипа gpiochip0", as a sentence names it.
std::string GpioLineName(const std::string& chip, const std::string& line);

// The chips this system has, in the order of their names.
std::vector<GpioChipInfo> ListGpioChips();

}  // namespace otbor
