#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "devices/valve_output.h"

namespace otbor {

// A stand-in for the port that appends one line per write to a file: the seconds since
// `origin` with 6 decimals, a blank and the byte ("15.000213 1"). Each line goes out in
// a single write() on an O_APPEND descriptor, so the file is complete at every moment
// and several runs can share it. Only a regular file is written, never through a link
// (common/appended_file.h): anything else in its place refuses the port at its opening.
class TraceOutput : public ValveOutput {
public:
    explicit TraceOutput(
        std::filesystem::path file,
        std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now());
    ~TraceOutput() override;
    TraceOutput(const TraceOutput&) = delete;
    TraceOutput& operator=(const TraceOutput&) = delete;

    bool Write(std::uint8_t value) override;
    bool IsOpen() const override;
    std::string Problem() const override;

private:
    std::filesystem::path file_;
    std::chrono::steady_clock::time_point origin_;
    int fd_ = -1;
    std::string problem_;
};

}  // namespace otbor
