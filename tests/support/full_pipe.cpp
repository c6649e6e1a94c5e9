#include "tests/support/full_pipe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>

namespace otbor::testing {

FullPipe::FullPipe(const std::filesystem::path& file) {
    if (::mkfifo(file.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + file.string());
    // Open for reading and writing, the pipe has a reader (this one) and never waits.
    descriptor_ = ::open(file.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (descriptor_ < 0) throw std::runtime_error("open " + file.string());
    const std::array<char, 4096> block{};
    for (ssize_t written; (written = ::write(descriptor_, block.data(), block.size())) != 0;) {
        if (written < 0 && errno == EAGAIN) break;
        if (written < 0) throw std::runtime_error("write " + file.string());
        filled_ += static_cast<std::size_t>(written);
    }
}

FullPipe::~FullPipe() { ::close(descriptor_); }

bool FullPipe::WrittenInto() {
    std::array<char, 4096> block;
    std::size_t held = 0;
    for (ssize_t got; (got = ::read(descriptor_, block.data(), block.size())) > 0;)
        held += static_cast<std::size_t>(got);
    const bool written = held != filled_;
    filled_ = 0;
    return written;
}

}  // namespace otbor::testing
