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

    // Reads the line back where the port can tell: empty while it holds what was written
    // last, otherwise what changed it, in Russian, for the operator. Another program that
    // opens a serial port raises its lines, and the valve with them.
    virtual std::string LineChange() { return {}; }
};

// What an output said after its last write and read-back, as whoever shows it asks for it.
struct ValveStatus {
    bool open = false;        // IsOpen()
    std::string problem;      // Problem()
    std::string lineChanged;  // LineChange()
    bool operator==(const ValveStatus&) const = default;
};

}  // namespace otbor
