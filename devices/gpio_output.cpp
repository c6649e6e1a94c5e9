#include "devices/gpio_output.h"

#include <utility>

#include "devices/system_error_text.h"

namespace otbor {

GpioOutput::GpioOutput(std::string chip, std::string line, bool activeLow)
    : chip_(std::move(chip)), line_(std::move(line)), activeLow_(activeLow) {
    auto requested = RequestGpioLine(chip_, line_, activeLow_);
    if (auto* held = std::get_if<std::unique_ptr<GpioLine>>(&requested)) {
        held_ = std::move(*held);
    } else {
        problem_ = GpioRefusalText(chip_, line_, std::get<GpioLineRefusal>(requested));
    }
}

bool GpioOutput::Write(std::uint8_t value) {
    if (!held_) return false;
    const bool opens = (value & 1) != 0;
    if (const int error = held_->SetLevel(opens != activeLow_); error != 0) {
        problem_ = "не удалось переключить " + LineName() + ": " + SystemErrorText(error);
        return false;
    }
    problem_.clear();
    return true;
}

bool GpioOutput::IsOpen() const { return held_ != nullptr; }

std::string GpioOutput::Problem() const { return problem_; }

std::string GpioOutput::LineName() const { return GpioLineName(chip_, line_); }

}  // namespace otbor
