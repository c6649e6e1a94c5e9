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

SerialOutput::SerialOutput(std::filesystem::path device, ModemLine line, bool activeLow,
                           std::unique_ptr<SerialPortCalls> calls)
    : device_(std::move(device)),
      lineBit_(line == ModemLine::kRts ? TIOCM_RTS : TIOCM_DTR),
      activeLow_(activeLow),
      calls_(std::move(calls)) {
    // O_NONBLOCK: the open must not wait for a carrier; O_NOCTTY: the port must not
    // become the program's controlling terminal.
    LockedDevice port = OpenLockedDevice(device_, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (port.fd < 0) {
        problem_ =
            "не удалось открыть последовательный порт " + device_.string() + ": " + port.reason;
        return;
    }
    fd_ = port.fd;
    problem_ = Prepare();
    if (!problem_.empty()) {
        ::close(fd_);
        fd_ = -1;
    }
}

SerialOutput::~SerialOutput() {
    if (fd_ >= 0) ::close(fd_);
}

// Empty when the port is ready, with both lines cleared.
std::string SerialOutput::Prepare() {
    int lines = 0;
    if (calls_->GetLines(fd_, lines) != 0) {
        const int error = errno;
        // A pty, /dev/null or a plain file has no modem lines to drive a valve with.
        if (error == ENOTTY || error == EINVAL) {
            return device_.string() + " не является последовательным портом с линиями управления";
        }
        return "не удалось прочитать линии порта " + device_.string() + ": " +
               SystemErrorText(error);
    }
    // Other programs (a modem manager probing new ports, say) could toggle the lines
    // too; only root can open the port while it is exclusive.
    calls_->MakeExclusive(fd_);
    if (calls_->LowerLines(fd_, TIOCM_DTR | TIOCM_RTS) != 0) {
        return "не удалось сбросить линии DTR и RTS порта " + device_.string() + ": " +
               SystemErrorText(errno);
    }
    termios settings{};
    if (calls_->GetSettings(fd_, settings) != 0) {
        return "не удалось прочитать настройки порта " + device_.string() + ": " +
               SystemErrorText(errno);
    }
    if ((settings.c_cflag & HUPCL) == 0) {
        settings.c_cflag |= HUPCL;
        if (calls_->SetSettings(fd_, settings) != 0) {
            return "не удалось включить сброс линий при закрытии порта " + device_.string() + ": " +
                   SystemErrorText(errno);
        }
    }
    return {};
}

bool SerialOutput::Write(std::uint8_t value) {
    if (fd_ < 0) return false;
    const bool asserted = ((value & 1) != 0) != activeLow_;
    const int done = asserted ? calls_->RaiseLines(fd_, lineBit_) : calls_->LowerLines(fd_, lineBit_);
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
    if (fd_ < 0 || calls_->GetLines(fd_, lines) != 0) return {};
    if (((lines & lineBit_) != 0) == asserted_) return {};
    const bool valveOpened = asserted_ == activeLow_;
    return "линия " + LineName() + " была изменена другой программой" +
           (valveOpened ? " (клапан был открыт)" : "") +
           ": закройте программу, открывшую порт (терминал, stty, ModemManager — его отключает "
           "правило udev ENV{ID_MM_DEVICE_IGNORE}=\"1\", см. README); otbor возвращает линию "
           "в нужное положение каждый период";
}

bool SerialOutput::IsOpen() const { return fd_ >= 0; }

std::string SerialOutput::Problem() const { return problem_; }

std::string SerialOutput::LineName() const {
    return std::string(lineBit_ == TIOCM_RTS ? "RTS" : "DTR") + " порта " + device_.string();
}

}  // namespace otbor
