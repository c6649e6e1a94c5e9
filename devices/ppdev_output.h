#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "devices/valve_output.h"

namespace otbor {

// A parallel port through the Linux ppdev driver (/dev/parportN): the port is locked
// against other programs and claimed for the program's whole run, and released on
// destruction, which writes nothing.
class PpdevOutput : public ValveOutput {
public:
    explicit PpdevOutput(std::filesystem::path device);
    ~PpdevOutput() override;
    PpdevOutput(const PpdevOutput&) = delete;
    PpdevOutput& operator=(const PpdevOutput&) = delete;

    bool Write(std::uint8_t value) override;
    bool IsOpen() const override;
    std::string Problem() const override;

private:
    std::filesystem::path device_;
    int fd_ = -1;
    std::string problem_;
};

}  // namespace otbor
