#include "devices/access_refused_text.h"
#include "devices/gpio_line.h"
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

std::string GpioLineName(const std::string& chip, const std::string& line) {
    return "линию «" + line + "» GPIO-чипа " + chip;
}

std::string GpioRefusalText(const std::string& chip, const std::string& line,
                            const GpioLineRefusal& refusal) {
    using Reason = GpioLineRefusal::Reason;
    switch (refusal.reason) {
    case Reason::kNoChip: return "нет GPIO-чипа «" + chip + "» (" + ChipsText() + ")";
    case Reason::kNotAChip: return refusal.chipNode + " не является GPIO-чипом";
    case Reason::kNoLine:
        return "у GPIO-чипа " + chip + " нет линии «" + line + "» (" +
               (refusal.lineCount == 0
                    ? std::string("у него нет линий")
                    : "его линии: 0–" + std::to_string(refusal.lineCount - 1) + " или их имена") +
               ")";
    case Reason::kLineBusy:
        return "не удалось занять " + GpioLineName(chip, line) + ": линию держит " +
               (refusal.consumer.empty() ? std::string("другая программа или драйвер")
                                         : "«" + refusal.consumer + "»");
    case Reason::kAccessRefused:
        return "не удалось открыть GPIO-чип " + refusal.chipNode + ": " +
               AccessRefusedText(refusal.chipNode);
    case Reason::kSystemError: break;
    }
    return "не удалось занять " + GpioLineName(chip, line) + ": " + SystemErrorText(refusal.error);
}

}  // namespace otbor
