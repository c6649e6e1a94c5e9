/*
 * Drives a parallel port's data lines by ioctl calls on one descriptor, which the constructor
 * locks and claims. If either step fails, fd_ is -1 and problem_ holds the reason, and Write and
 * the destructor then leave the port alone. Otherwise Write sends a whole byte at a time, and the
 * destructor gives up the claim before closing.
 */
#include "devices/ppdev_output.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "devices/device_lock.h"
#include "devices/system_error_text.h"

namespace otbor {

PpdevOutput::PpdevOutput(std::filesystem::path device) : device_(std::move(device)) {
    // O_NOCTTY: a mistyped path naming a terminal must not become our controlling tty.
    // The lock comes first: PPCLAIM would wait while another program holds the port.
    LockedDevice port = OpenLockedDevice(device_, O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (port.fd < 0) {
        problem_ = "не удалось открыть параллельный порт " + device_.string() + ": " + port.reason;
        return;
    }
    fd_ = port.fd;
    if (::ioctl(fd_, PPCLAIM) != 0) {
        // Saved first, since building the text or closing the port may overwrite errno.
        const int error = errno;
        problem_ = error == ENOTTY
                       ? device_.string() + " не является параллельным портом"
                       : "не удалось занять параллельный порт " + device_.string() + ": " +
                             SystemErrorText(error);
        ::close(fd_);
        fd_ = -1;
    }
}

PpdevOutput::~PpdevOutput() {
    if (fd_ < 0) return;
    ::ioctl(fd_, PPRELEASE);
    ::close(fd_);
}

bool PpdevOutput::Write(std::uint8_t value) {
    // problem_ is left as it is, so the reason from the constructor stays readable.
    if (fd_ < 0) return false;
    unsigned char data = value;
    if (::ioctl(fd_, PPWDATA, &data) != 0) {
        problem_ = "не удалось записать в параллельный порт " + device_.string() + ": " +
                   SystemErrorText(errno);
        return false;
    }
    // Problem() tells of the latest write only: one that succeeds clears an earlier failure.
    problem_.clear();
    return true;
}

bool PpdevOutput::IsOpen() const { return fd_ >= 0; }

std::string PpdevOutput::Problem() const { return problem_; }

}  // namespace otbor
