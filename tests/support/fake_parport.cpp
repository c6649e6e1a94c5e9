// Preloaded (LD_PRELOAD) into a program under test, this makes a regular file stand in
// for a ppdev parallel port: claiming and releasing it succeed, and every byte written to
// the data register is appended to the file, which is then the port's whole history and
// its last byte the register. A real ppdev node is a character device, so every other
// descriptor goes on to the C library's ioctl untouched.
//
// A real claim waits while another driver (the printer's) holds the port: where
// OTBOR_FAKE_PARPORT_HELD names a pipe, the claim waits until someone has opened it for
// writing and closed it again.

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/ioctl.h>
#include <linux/ppdev.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>

namespace {

using IoctlCall = int (*)(int, unsigned long, ...);

bool IsPlainFile(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

void WaitWhileHeld() {
    const char* held = ::getenv("OTBOR_FAKE_PARPORT_HELD");
    if (held == nullptr) return;
    const int pipe = ::open(held, O_RDONLY | O_CLOEXEC);  // until the holder comes
    char byte = 0;
    while (pipe >= 0 && ::read(pipe, &byte, 1) > 0) {
    }  // until it lets go
    if (pipe >= 0) ::close(pipe);
}

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) {
    va_list rest;
    va_start(rest, request);
    void* argument = va_arg(rest, void*);
    va_end(rest);
    const bool parportCall = request == PPCLAIM || request == PPRELEASE || request == PPWDATA;
    if (parportCall && IsPlainFile(fd)) {
        if (request == PPCLAIM) WaitWhileHeld();
        if (request != PPWDATA) return 0;
        // The port is opened without O_APPEND, and the guard opens it afresh at offset 0.
        ::lseek(fd, 0, SEEK_END);
        return ::write(fd, argument, 1) == 1 ? 0 : -1;
    }
    static const auto next = reinterpret_cast<IoctlCall>(::dlsym(RTLD_NEXT, "ioctl"));
    return next(fd, request, argument);
}
