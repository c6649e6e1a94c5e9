#include "devices/gpio_output.h"

#include <utility>

#include "devices/access_refused_text.h"
#include "devices/system_error_text.h"

namespace otbor {
namespace {

// "gpiochip0 «pinctrl-bcm2711», gpiochip1 (нет доступа)", so a mistyped chip can be put
// right from the message alone.
std::string ChipsText() {
    const std::vector<GpioChipInfo> chips = ListGpioChips();
    if (chips.empty()) return "в системе нет ни одного GPIO-чипа";
    std::string text = "в системе есть: ";
    for (std::size_t i = 0; i < chips.size(); ++i) {
        if (i > 0) text += ", ";
        text += chips[i].name;
        text += chips[i].label.empty() ? " (нет доступа)" : " «" + chips[i].label + "»";
    }
    return text;
}

}  // namespace

GpioOutput::GpioOutput(std::string chip, std::string line, bool activeLow)
    : chip_(std::move(chip)), line_(std::move(line)), activeLow_(activeLow) {
    auto requested = RequestGpioLine(chip_, line_, activeLow_);
    if (auto* held = std::get_if<std::unique_ptr<GpioLine>>(&requested)) {
        held_ = std::move(*held);
    } else {
        problem_ = RefusalText(std::get<GpioLineRefusal>(requested));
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

std::string GpioOutput::LineName() const { return "линию «" + line_ + "» GPIO-чипа " + chip_; }

std::string GpioOutput::RefusalText(const GpioLineRefusal& refusal) const {
    using Reason = GpioLineRefusal::Reason;
    switch (refusal.reason) {
    case Reason::kNoChip: return "нет GPIO-чипа «" + chip_ + "» (" + ChipsText() + ")";
    case Reason::kNotAChip: return refusal.chipNode + " не является GPIO-чипом";
    case Reason::kNoLine:
        return "у GPIO-чипа " + chip_ + " нет линии «" + line_ + "» (" +
               (refusal.lineCount == 0
                    ? std::string("у него нет линий")
                    : "его линии: 0–" + std::to_string(refusal.lineCount - 1) + " или их имена") +
               ")";
    case Reason::kLineBusy:
        return "не удалось занять " + LineName() + ": линию держит " +
               (refusal.consumer.empty() ? std::string("другая программа или драйвер")
                                         : "«" + refusal.consumer + "»");
    case Reason::kAccessRefused:
        return "не удалось открыть GPIO-чип " + refusal.chipNode + ": " +
               AccessRefusedText(refusal.chipNode);
    case Reason::kSystemError: break;
    }
    return "не удалось занять " + LineName() + ": " + SystemErrorText(refusal.error);
}

}  // namespace otbor
