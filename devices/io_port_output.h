#pragma once

#include <cstdint>
#include <string>

#include "devices/valve_output.h"

namespace otbor {

// Direct port I/O (ioperm and outb) for a machine without the ppdev driver: x86 only,
// and root (CAP_SYS_RAWIO) only. The permission belongs to the thread that opened the
// output, so every Write must come from that thread.
class IoPortOutput : public ValveOutput {
public:
    explicit IoPortOutput(std::uint16_t port);
    ~IoPortOutput() override;
    IoPortOutput(const IoPortOutput&) = delete;
    IoPortOutput& operator=(const IoPortOutput&) = delete;

    bool Write(std::uint8_t value) override;
    bool IsOpen() const override;
    std::string Problem() const override;

private:
    std::uint16_t port_;
    bool permitted_ = false;
    std::string problem_;
};

}  // namespace otbor
