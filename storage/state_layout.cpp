#include "storage/state_layout.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "controller/text_forms.h"
#include "storage/line_reader.h"

namespace otbor {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// The one description of the file's order: calls `onText` with the text field or
// `onSpinner` with the spinner index of each line, first line first.
template <typename State, typename OnText, typename OnSpinner>
void ForEachStateLine(State& state, OnText onText, OnSpinner onSpinner) {
    onText(state.T[1]);
    onSpinner(1);
    onText(state.T[2]);
    onSpinner(2);
    onSpinner(3);
    onText(state.cikl);
    onText(state.otkr);
    onSpinner(0);
    onText(state.cici);
    onText(state.ml);
    onText(state.srotb);
    onSpinner(4);
    onText(state.volu);
}

// Print form: the place of the sign (a blank for a positive number), the digits, a blank.
std::string PrintForm(int position) {
    return (position < 0 ? "" : " ") + std::to_string(position) + " ";
}

// A spinner line holds a number with blanks anywhere. Only the plain reading is taken:
// the forgiving one would turn "7abc" into 7 and move the spinner on a damaged line.
std::optional<int> SpinnerPosition(std::string_view line) {
    std::string digits(line);
    std::erase_if(digits, [](char c) { return c == ' ' || c == '\t'; });
    const std::optional<double> value = PlainNumber(digits);
    if (!value) return std::nullopt;

    const double rounded = RoundHalfEven(*value, 0);
    if (rounded < std::numeric_limits<std::int16_t>::min() ||
        rounded > std::numeric_limits<std::int16_t>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(rounded);
}

void ApplySpinnerLine(ControlState& state, int index, std::string_view line) {
    const std::optional<int> position = SpinnerPosition(line);
    if (position && InSpinnerRange(index, *position)) MoveSpinner(state, index, *position);
}

}  // namespace

std::string StateFileText(const ControlState& state) {
    std::string text;
    ForEachStateLine(
        state, [&](const std::string& field) { text.append(field).append(kLineEnd); },
        [&](int index) {
            text.append(PrintForm(state.V[static_cast<std::size_t>(index)])).append(kLineEnd);
        });
    return text;
}

void ApplyStateFile(ControlState& state, std::istream& input) {
    LineReader lines(input);
    ForEachStateLine(
        state,
        [&](std::string& field) {
            if (std::optional<std::string> line = lines.Next()) field = std::move(*line);
        },
        [&](int index) {
            if (const std::optional<std::string> line = lines.Next()) {
                ApplySpinnerLine(state, index, *line);
            }
        });
}

}  // namespace otbor
