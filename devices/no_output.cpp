#include "devices/no_output.h"

#include <utility>

namespace otbor {

NoOutput::NoOutput(std::string reason) : reason_(std::move(reason)) {}

bool NoOutput::Write(std::uint8_t /*value*/) { return true; }

bool NoOutput::IsOpen() const { return false; }

std::string NoOutput::Problem() const { return reason_; }

}  // namespace otbor
