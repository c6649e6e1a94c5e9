#pragma once

#include <cstdint>
#include <string>

namespace otbor {

// The take-off valve on bit 0 of a parallel port's data register: 1 opens it, 0
// closes it. The whole register is written each time.
class ValveOutput {
public:
    virtual ~ValveOutput() = default;

    // Writes the byte; false when it did not reach the port (see Problem()).
    virtual bool Write(std::uint8_t value) = 0;

    // Whether the output reaches a port (or a stand-in for one) at all.
    virtual bool IsOpen() const = 0;

    // Empty while the output works; otherwise what went wrong, in Russian, for the operator.
    virtual std::string Problem() const = 0;
};

}  // namespace otbor
