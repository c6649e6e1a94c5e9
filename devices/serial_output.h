#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "devices/valve_output.h"
#include "devices/valve_outputs.h"

namespace otbor {

// A modem control line (DTR or RTS) of a serial port, a USB adapter's as a rule
// (/dev/ttyUSB0, /dev/ttyACM0). Opening a tty raises both lines, so both are cleared at
// once; HUPCL is kept set so that the kernel drops them when the port is closed, which
// the end of the program does however it ends. The asserted line opens the valve (the
// cleared one with `activeLow`, which the kernel's drop at the end then opens too).
class SerialOutput : public ValveOutput {
public:
    SerialOutput(std::filesystem::path device, ModemLine line, bool activeLow);
    ~SerialOutput() override;
    SerialOutput(const SerialOutput&) = delete;
    SerialOutput& operator=(const SerialOutput&) = delete;

    bool Write(std::uint8_t value) override;
    bool IsOpen() const override;
    std::string Problem() const override;

private:
    std::string Prepare();
    std::string LineName() const;

    std::filesystem::path device_;
    int lineBit_;
    bool activeLow_;
    int fd_ = -1;
    std::string problem_;
};

}  // namespace otbor
