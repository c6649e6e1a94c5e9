#include "devices/serial_output.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "devices/device_lock.h"
#include "devices/system_error_text.h"

namespace otbor {

int SerialPortCalls::GetLines(int fd, int& lines) { return ::ioctl(fd, TIOCMGET, &lines); }
int SerialPortCalls::RaiseLines(int fd, int lines) { return ::ioctl(fd, TIOCMBIS, &lines); }
int SerialPortCalls::LowerLines(int fd, int lines) { return ::ioctl(fd, TIOCMBIC, &lines); }
int SerialPortCalls::MakeExclusive(int fd) { return ::ioctl(fd, TIOCEXCL); }
int SerialPortCalls::GetSettings(int fd, termios& settings) { return ::tcgetattr(fd, &settings); }
int SerialPortCalls::SetSettings(int fd, const termios& settings) {
    return ::tcsetattr(fd, TCSANOW, &settings);
}

SerialOutput::SerialOutput(std::filesystem::path device, ModemLine line,
                           std::unique_ptr<SerialPortCalls> calls, LineUse use)
    : port_(std::make_shared<Port>(std::move(device), std::move(calls))),
      lineBit_(line == ModemLine::kRts ? TIOCM_RTS : TIOCM_DTR),
      use_(use) {
    // O_NONBLOCK: the open must not wait for a carrier; O_NOCTTY: the port must not
    // become the program's controlling terminal.
    LockedDevice opened =
        OpenLockedDevice(port_->device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (opened.fd < 0) {
        problem_ = "не удалось открыть последовательный порт " + port_->device.string() + ": " +
                   opened.reason;
        return;
    }
    port_->fd = opened.fd;
    problem_ = Prepare();
    if (!problem_.empty()) {
        ::close(port_->fd);
        port_->fd = -1;
    }
}

SerialOutput::SerialOutput(std::shared_ptr<Port> port, int lineBit, LineUse use,
                           std::string problem)
    : port_(std::move(port)), lineBit_(lineBit), use_(use), problem_(std::move(problem)) {}

SerialOutput::Port::Port(std::filesystem::path device, std::unique_ptr<SerialPortCalls> calls)
    : device(std::move(device)), calls(std::move(calls)) {}

SerialOutput::Port::~Port() {
    if (fd >= 0) ::close(fd);
}

std::unique_ptr<SerialOutput> SerialOutput::OtherLine(LineUse use) const {
    const int other = lineBit_ == TIOCM_RTS ? TIOCM_DTR : TIOCM_RTS;
    // A port that did not open is as unusable for the other line.
    return std::unique_ptr<SerialOutput>(
        new SerialOutput(port_, other, use, IsOpen() ? std::string() : problem_));
}

// Empty when the port is ready, with both lines cleared.
std::string SerialOutput::Prepare() {
    const int fd = port_->fd;
    const std::string device = port_->device.string();
    SerialPortCalls& calls = *port_->calls;
    int lines = 0;
    if (calls.GetLines(fd, lines) != 0) {
        const int error = errno;
        // A pty, /dev/null or a plain file has no modem lines to drive a valve with.
        if (error == ENOTTY || error == EINVAL) {
            return device + " не является последовательным портом с линиями управления";
        }
        return "не удалось прочитать линии порта " + device + ": " +
               SystemErrorText(error);
    }
    // Other programs (a modem manager probing new ports, say) could toggle the lines
    // too; only root can open the port while it is exclusive.
    calls.MakeExclusive(fd);
    if (calls.LowerLines(fd, TIOCM_DTR | TIOCM_RTS) != 0) {
        return "не удалось сбросить линии DTR и RTS порта " + device + ": " +
               SystemErrorText(errno);
    }
    termios settings{};
    if (calls.GetSettings(fd, settings) != 0) {
        return "не удалось прочитать настройки порта " + device + ": " +
               SystemErrorText(errno);
    }
    if ((settings.c_cflag & HUPCL) == 0) {
        settings.c_cflag |= HUPCL;
        if (calls.SetSettings(fd, settings) != 0) {
            return "не удалось включить сброс линий при закрытии порта " + device + ": " +
                   SystemErrorText(errno);
        }
    }
    return {};
}

bool SerialOutput::Write(std::uint8_t value) {
    if (!IsOpen()) return false;
    const bool asserted = (value & 1) != 0;
    SerialPortCalls& calls = *port_->calls;
    const int done =
        asserted ? calls.RaiseLines(port_->fd, lineBit_) : calls.LowerLines(port_->fd, lineBit_);
    if (done != 0) {
        problem_ = "не удалось переключить линию " + LineName() + ": " + SystemErrorText(errno);
        return false;
    }
    asserted_ = asserted;
    problem_.clear();
    return true;
}

// A line that cannot be read back tells nothing: a failing port shows in Problem().
std::string SerialOutput::LineChange() {
    int lines = 0;
    if (!IsOpen() || port_->calls->GetLines(port_->fd, lines) != 0) return {};
    if (((lines & lineBit_) != 0) == asserted_) return {};
    const bool raised = !asserted_;
    const char* raisedWhat = use_ == LineUse::kHeater ? " (она разрешала нагрев)" : " (клапан был открыт)";
    return "линия " + LineName() + " была изменена другой программой" +
           (raised ? raisedWhat : "") +
           ": закройте программу, открывшую порт (терминал, stty, ModemManager — его отключает "
           "правило udev ENV{ID_MM_DEVICE_IGNORE}=\"1\", см. /usr/share/doc/otbor/docs/ru/valve.md, "
           "«ModemManager и последовательный порт»); " + ChangeAdvice();
}

std::string SerialOutput::ChangeAdvice() const {
    if (use_ == LineUse::kHeater) {
        return "otbor выключил нагрев: разрешите его снова, когда порт свободен";
    }
    return "otbor возвращает линию в нужное положение каждый период";
}

bool SerialOutput::IsOpen() const { return port_->fd >= 0; }

std::string SerialOutput::Problem() const { return problem_; }

std::string SerialOutput::LineName() const {
    return std::string(lineBit_ == TIOCM_RTS ? "RTS" : "DTR") + " порта " + port_->device.string();
}

}  // namespace otbor
