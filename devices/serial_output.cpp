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
namespace {

int ModemBits(int fd, unsigned long request, int bits) { return ::ioctl(fd, request, &bits); }

}  // namespace

SerialOutput::SerialOutput(std::filesystem::path device, ModemLine line, bool activeLow)
    : device_(std::move(device)),
      lineBit_(line == ModemLine::kRts ? TIOCM_RTS : TIOCM_DTR),
      activeLow_(activeLow) {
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
    if (::ioctl(fd_, TIOCMGET, &lines) != 0) {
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
    ::ioctl(fd_, TIOCEXCL);
    if (ModemBits(fd_, TIOCMBIC, TIOCM_DTR | TIOCM_RTS) != 0) {
        return "не удалось сбросить линии DTR и RTS порта " + device_.string() + ": " +
               SystemErrorText(errno);
    }
    termios settings{};
    if (::tcgetattr(fd_, &settings) != 0) {
        return "не удалось прочитать настройки порта " + device_.string() + ": " +
               SystemErrorText(errno);
    }
    if ((settings.c_cflag & HUPCL) == 0) {
        settings.c_cflag |= HUPCL;
        if (::tcsetattr(fd_, TCSANOW, &settings) != 0) {
            return "не удалось включить сброс линий при закрытии порта " + device_.string() + ": " +
                   SystemErrorText(errno);
        }
    }
    return {};
}

bool SerialOutput::Write(std::uint8_t value) {
    if (fd_ < 0) return false;
    const bool asserted = ((value & 1) != 0) != activeLow_;
    if (ModemBits(fd_, asserted ? TIOCMBIS : TIOCMBIC, lineBit_) != 0) {
        problem_ = "не удалось переключить линию " + LineName() + ": " + SystemErrorText(errno);
        return false;
    }
    problem_.clear();
    return true;
}

bool SerialOutput::IsOpen() const { return fd_ >= 0; }

std::string SerialOutput::Problem() const { return problem_; }

std::string SerialOutput::LineName() const {
    return std::string(lineBit_ == TIOCM_RTS ? "RTS" : "DTR") + " порта " + device_.string();
}

}  // namespace otbor
