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
// the end of the program does however it ends. The asserted line opens the valve; the
// inverted wiring is refused on the command line, since the kernel's drop at the end
// would open it.
//
// The same holds for a heater's permit on a line: the asserted line permits heating.
// A valve and a heater may share one adapter, each on a line of its own (OtherLine()).
enum class LineUse { kValve, kHeater };

class SerialOutput : public ValveOutput {
public:
    SerialOutput(std::filesystem::path device, ModemLine line,
                 std::unique_ptr<SerialPortCalls> calls = std::make_unique<SerialPortCalls>(),
                 LineUse use = LineUse::kValve);
    SerialOutput(const SerialOutput&) = delete;
    SerialOutput& operator=(const SerialOutput&) = delete;

    // The port's other modem line, driven through the port this output opened (a second
    // open would be refused: the port is locked and exclusive). Cleared at the start
    // with this one; the port closes when the last of the two goes.
    std::unique_ptr<SerialOutput> OtherLine(LineUse use) const;

    bool Write(std::uint8_t value) override;
    bool IsOpen() const override;
    std::string Problem() const override;
    // Whether the valve's line still stands as it was written last: any program that
    // opens the port (stty, a terminal, ModemManager probing, root even through
    // TIOCEXCL) raises it.
    std::string LineChange() override;

private:
    struct Port {
        Port(std::filesystem::path device, std::unique_ptr<SerialPortCalls> calls);
        ~Port();
        Port(const Port&) = delete;
        Port& operator=(const Port&) = delete;

        std::filesystem::path device;
        std::unique_ptr<SerialPortCalls> calls;
        int fd = -1;
    };

    SerialOutput(std::shared_ptr<Port> port, int lineBit, LineUse use, std::string problem);
    std::string Prepare();
    std::string LineName() const;
    std::string ChangeAdvice() const;

    std::shared_ptr<Port> port_;
    int lineBit_;
    LineUse use_;
    bool asserted_ = false;  // as written last; both lines are cleared at the start
    std::string problem_;
};

}  // namespace otbor
