#include "devices/trace_output.h"

#include <cerrno>
#include <cstdint>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "common/appended_file.h"
#include "devices/system_error_text.h"

namespace otbor {
namespace {

constexpr mode_t kNewFileMode = 0644;

// Whole microseconds in integers rather than printf("%.6f"): the window's toolkit sets
// the user's locale, and a Russian locale would turn the decimal point into a comma.
std::string TraceLine(std::chrono::microseconds elapsed, std::uint8_t value) {
    const std::int64_t micros = elapsed.count();
    const std::int64_t magnitude = micros < 0 ? -micros : micros;
    const std::string fraction = std::to_string(magnitude % 1'000'000);
    std::string line = micros < 0 ? "-" : "";
    line += std::to_string(magnitude / 1'000'000);
    line += '.';
    line.append(6 - fraction.size(), '0');
    line += fraction;
    line += ' ';
    line += std::to_string(value);
    line += '\n';
    return line;
}

}  // namespace

TraceOutput::TraceOutput(std::filesystem::path file, std::chrono::steady_clock::time_point origin)
    : file_(std::move(file)), origin_(origin) {
    // A pipe here would hold the valve's thread in a write; a link, lead its lines elsewhere.
    const AppendedFile opened = OpenForAppending(AT_FDCWD, file_, O_WRONLY, kNewFileMode);
    fd_ = opened.descriptor;
    if (opened.error) {
        problem_ = "не удалось открыть файл трассировки " + file_.string() + ": " +
                   SystemErrorText(opened.error);
    }
}

TraceOutput::~TraceOutput() {
    if (fd_ >= 0) ::close(fd_);
}

bool TraceOutput::Write(std::uint8_t value) {
    if (fd_ < 0) return false;
    const std::string line = TraceLine(std::chrono::duration_cast<std::chrono::microseconds>(
                                           std::chrono::steady_clock::now() - origin_),
                                       value);
    ssize_t written = 0;
    do {
        written = ::write(fd_, line.data(), line.size());
    } while (written < 0 && errno == EINTR);
    if (written != static_cast<ssize_t>(line.size())) {
        const int error = written < 0 ? errno : ENOSPC;
        problem_ = "не удалось записать в файл трассировки " + file_.string() + ": " +
                   SystemErrorText(error);
        return false;
    }
    problem_.clear();
    return true;
}

bool TraceOutput::IsOpen() const { return fd_ >= 0; }

std::string TraceOutput::Problem() const { return problem_; }

}  // namespace otbor
