#include "devices/io_port_output.h"

#include <cerrno>
#include <charconv>
#include <iterator>
#include <string>

#include <unistd.h>  // also brings in the C library's identification macros

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GLIBC__)
#define OTBOR_HAS_PORT_IO 1
#include <sys/io.h>
#else
#define OTBOR_HAS_PORT_IO 0
#endif

#include "devices/system_error_text.h"

namespace otbor {
namespace {

// "888 (0x378)": operators know the port by either number.
std::string PortName(std::uint16_t port) {
    char hex[4];
    char* end = std::to_chars(std::begin(hex), std::end(hex), port, 16).ptr;
    return std::to_string(port) + " (0x" + std::string(std::begin(hex), end) + ")";
}

}  // namespace

IoPortOutput::IoPortOutput(std::uint16_t port) : port_(port) {
#if OTBOR_HAS_PORT_IO
    if (::ioperm(port_, 1, 1) == 0) {
        permitted_ = true;
        return;
    }
    const int error = errno;
    problem_ = "нет доступа к порту ввода-вывода " + PortName(port_) + ": " +
               (error == EPERM ? std::string("нужны права root") : SystemErrorText(error));
#else
    problem_ = "прямой доступ к порту ввода-вывода " + PortName(port_) +
               " на этой машине не поддерживается";
#endif
}

IoPortOutput::~IoPortOutput() {
#if OTBOR_HAS_PORT_IO
    if (permitted_) ::ioperm(port_, 1, 0);
#endif
}

bool IoPortOutput::Write([[maybe_unused]] std::uint8_t value) {
#if OTBOR_HAS_PORT_IO
    if (!permitted_) return false;
    ::outb(value, port_);
    return true;
#else
    return false;
#endif
}

bool IoPortOutput::IsOpen() const { return permitted_; }

std::string IoPortOutput::Problem() const { return problem_; }

}  // namespace otbor
