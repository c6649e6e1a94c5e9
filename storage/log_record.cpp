#include "storage/log_record.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "controller/text_forms.h"

namespace otbor {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

std::string NumberInPattern(double value, std::string_view pattern) {
    const std::size_t point = pattern.find('.');
    const std::size_t integerDigits = point == std::string_view::npos ? pattern.size() : point;
    const int decimals =
        point == std::string_view::npos ? 0 : static_cast<int>(pattern.size() - point - 1);

    const double rounded = RoundHalfEven(value, decimals);
    char digits[400];  // the largest double has 309 integer digits
    const auto end = std::to_chars(digits, digits + sizeof digits, std::fabs(rounded),
                                   std::chars_format::fixed, decimals)
                         .ptr;
    std::string text(digits, end);

    const std::size_t shownIntegerDigits = decimals > 0 ? text.find('.') : text.size();
    if (shownIntegerDigits < integerDigits) text.insert(0, integerDigits - shownIntegerDigits, '0');
    if (rounded < 0) text.insert(0, 1, '-');  // a value rounded to zero (-0.0) shows no sign
    return text;
}

// Periods per cycle times the open time per period. A factor that is not a number is
// written unchanged, like any other field text that is not a number.
std::string OpenTimePerCycle(const ControlState& state) {
    const std::optional<double> periods = PlainNumber(state.T2[0]);
    if (!periods) return state.T2[0];
    const std::optional<double> openTime = PlainNumber(state.otkr);
    // A product too large for a double counts as not a number too.
    if (!openTime || !std::isfinite(*periods * *openTime)) return state.otkr;
    return NumberInPattern(*periods * *openTime, "0000");
}

// The note with every line break (LF, CR LF or a bare CR) written as CR LF.
std::string NoteText(const ControlState& state) {
    if (!state.Ch) return "";
    std::string note;
    const std::string& text = state.Text;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            note += kLineEnd;
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            note += text[i];
        }
    }
    return note;
}

}  // namespace

std::string PatternText(std::string_view text, std::string_view pattern) {
    const std::optional<double> value = PlainNumber(text);
    if (!value) return std::string(text);
    return NumberInPattern(*value, pattern);
}

std::string LogRecord(const ControlState& state) {
    const std::string fields[] = {
        state.La,
        PatternText(state.T[1], "00.000"),
        PatternText(state.T2[1], "00.0"),
        PatternText(state.T[2], "00.000"),
        PatternText(state.T2[2], "00.0"),
        PatternText(state.T2[3], "0.0"),
        PatternText(state.T3, "00.0"),
        OpenTimePerCycle(state),
        PatternText(state.mlcikl, "0.00"),
        PatternText(state.ml, "0000.00"),
        NoteText(state),
    };
    std::string record = fields[0];
    for (std::size_t i = 1; i < std::size(fields); ++i) {
        record.append(kLogZoneWidth - record.size() % kLogZoneWidth, ' ');
        record += fields[i];
    }
    record += kLineEnd;
    return record;
}

}  // namespace otbor
