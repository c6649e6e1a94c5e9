#include "storage/log_record.h"

#include <cmath>
#include <optional>

#include "controller/decimal_digits.h"
#include "controller/text_forms.h"
#include "storage/log_event.h"
#include "storage/note_text.h"

namespace otbor {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// The digits in the pattern: rounded to its decimals, filled to its integer digits.
std::string DigitsInPattern(DecimalDigits number, std::string_view pattern) {
    const std::size_t point = pattern.find('.');
    const std::size_t integerDigits = point == std::string_view::npos ? pattern.size() : point;
    const int decimals =
        point == std::string_view::npos ? 0 : static_cast<int>(pattern.size() - point - 1);
    RoundDigits(number, decimals);
    return FixedText(number, decimals, static_cast<int>(integerDigits));
}

// Periods per cycle times the open time per period. A factor that is not a number is
// written unchanged, like any other field text that is not a number.
std::string OpenTimePerCycle(const ControlState& state) {
    const std::optional<double> periods = PlainNumber(state.T2[0]);
    if (!periods) return state.T2[0];
    const std::optional<double> openTime = PlainNumber(state.otkr);
    // A product too large for a double counts as not a number too.
    if (!openTime || !std::isfinite(*periods * *openTime)) return state.otkr;
    return DigitsInPattern(DigitsOf(*periods * *openTime), "0000");
}

// The note with every line break (LF, CR LF or a bare CR) written as CR LF, and each of
// its lines as a note line, so that the log's reader tells it from a damaged line and
// from an event.
std::string NoteText(const ControlState& state) {
    if (!state.Ch) return "";
    std::string note;
    std::string_view text = state.Text;
    for (bool firstLine = true;; firstLine = false) {
        const std::size_t lineBreak = text.find_first_of("\r\n");
        const std::string line = AsNoteLine(text.substr(0, lineBreak));
        // A line of its own that would read as the program's event is moved by a blank.
        if (!firstLine && BeginsLikeLogEvent(line)) note += ' ';
        note += line;
        if (lineBreak == std::string_view::npos) return note;
        note += kLineEnd;
        const bool crLf = text.substr(lineBreak, 2) == "\r\n";
        text.remove_prefix(lineBreak + (crLf ? 2 : 1));
    }
}

}  // namespace

// The shown digits are patterned, not a double near them, so that no digit appears in
// the log that the window did not show. What counts as a number is what the plain
// reading accepts.
std::string PatternText(std::string_view text, std::string_view pattern) {
    const std::optional<DecimalDigits> digits = DigitsOfText(text);
    if (!digits || !PlainNumber(text)) return std::string(text);
    return DigitsInPattern(*digits, pattern);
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
