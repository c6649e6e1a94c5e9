#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <termios.h>

#include "devices/valve_output.h"
#include "devices/valve_outputs.h"

namespace otbor {

// The calls that reach a serial port's modem lines and settings, each returning 0 or -1
// with errno set as the ioctl would. This class makes the system's own calls; a test
// derives a fake port from it, since no serial port is at hand where the tests run.
class SerialPortCalls {
public:
    virtual ~SerialPortCalls() = default;
    virtual int GetLines(int fd, int& lines);    // TIOCMGET
    virtual int RaiseLines(int fd, int lines);   // TIOCMBIS
    virtual int LowerLines(int fd, int lines);   // TIOCMBIC
    virtual int MakeExclusive(int fd);           // TIOCEXCL
    virtual int GetSettings(int fd, termios& settings);
    virtual int SetSettings(int fd, const termios& settings);
};

// A modem control line (DTR or RTS) of a serial port, a USB adapter's as a rule
// (/dev/ttyUSB0, /dev/ttyACM0). Opening a tty raises both lines, so both are cleared at
// once; HUPCL is kept set so that the kernel drops them when the port is closed, which
// the end of the program does however it ends. The asserted line opens the valve (the
// cleared one with `activeLow`, which the kernel's drop at the end then opens too).
class SerialOutput : public ValveOutput {
public:
    SerialOutput(std::filesystem::path device, ModemLine line, bool activeLow,
                 std::unique_ptr<SerialPortCalls> calls = std::make_unique<SerialPortCalls>());
    ~SerialOutput() override;
    SerialOutput(const SerialOutput&) = delete;
    SerialOutput& operator=(const SerialOutput&) = delete;

    bool Write(std::uint8_t value) override;
    bool IsOpen() const override;
    std::string Problem() const override;
    // Whether the valve's line still stands as it was written last: any program that
    // opens the port (stty, a terminal, ModemManager probing, root even through
    // TIOCEXCL) raises it.
    std::string LineChange() override;

private:
    std::string Prepare();
    std::string LineName() const;

    std::filesystem::path device_;
    int lineBit_;
    bool activeLow_;
    std::unique_ptr<SerialPortCalls> calls_;
    int fd_ = -1;
    bool asserted_ = false;  // as written last; both lines are cleared at the start
    std::string problem_;
};

}  // namespace otbor
