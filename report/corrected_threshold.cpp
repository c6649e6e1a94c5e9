#include "report/corrected_threshold.h"

#include <string_view>

#include "controller/text_forms.h"

namespace otbor {

std::optional<double> CorrectedThresholdOf(const LogEvent& event) {
    if (event.kind != LogEventKind::PressureCorrection) return std::nullopt;
    const std::string_view text = event.text;
    const std::size_t unit = text.find(" °C");
    if (unit == std::string_view::npos) return std::nullopt;
    return PlainNumber(text.substr(0, unit));
}

}  // namespace otbor
