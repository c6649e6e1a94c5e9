#pragma once

#include <array>
#include <string>

// Every quantity the controller keeps, held as the text its window field shows.
// An update reads a text as a number, computes, rounds and writes the text back, so
// rounding accumulates exactly as the operator sees it.

namespace otbor {

// A setpoint spinner's positions: `low`..`high` in steps of `step` (the page keys
// move by `pageStep`).
struct SpinnerLimits {
    int low;
    int high;
    int step;
    int pageStep;
    int initial;
};

inline constexpr int kSpinnerCount = 5;
inline constexpr int kPackingThresholdSpinner = 2;
inline constexpr int kAlarmVolumeSpinner = 4;

// V(0) periods per cycle ×10, V(1) dephlegmator and V(2) packing threshold in tenths
// of a degree, V(3) tolerance in tenths of a degree, V(4) alarm volume in ml.
inline constexpr std::array<SpinnerLimits, kSpinnerCount> kSpinners = {{
    {50, 200, 10, 10, 50},
    {200, 1000, 1, 1, 780},
    {200, 1000, 1, 1, 780},
    {1, 5, 1, 1, 3},
    {0, 20000, 10, 10, 500},
}};

struct ControlState {
    // Setpoints: the spinner positions V(i) and the texts T2(i) that follow them.
    // Everything but the state file reads a setpoint from its T2 text.
    std::array<int, kSpinnerCount> V = {50, 780, 780, 3, 500};
    std::array<std::string, kSpinnerCount> T2 = {"5", "78", "78", "0.3", "500"};

    // Cycle averages of the dephlegmator (1) and the packing (2); indexed like their
    // window fields, so T[0] is not used.
    std::array<std::string, 3> T = {"", "55", "55"};
    std::string T3;  // third reading of the last line, never shown

    std::string cikl = "2500";   // period duration in the arithmetic, ms
    std::string otkr = "0";      // valve open time per period, ms
    std::string ciklov = "0";    // period number within the cycle
    std::string cici = "0";      // periods since the start of measurement
    std::string La = "0";        // operating time
    std::string ml = "0";        // total volume, ml
    std::string mlcikl = "0";    // volume of the current cycle, ml
    std::string otb = "0";       // take-off rate of the current cycle, ml/h
    std::string srotb = "0";     // average take-off rate, ml/h
    std::string volu = "0";      // volume collected toward the alarm, ml
    std::string TimeRest = "0";  // time left until the alarm volume

    bool Che = false;  // alarm on
    bool Ch = false;   // put the note into the next log record
    std::string Text;  // the operator's note
};

// The T2 text that the setpoint rule gives spinner `index` at `position`.
std::string SetpointText(int index, int position);

bool InSpinnerRange(int index, long long position);

// Moves spinner `index` to `position` (which must lie in its range) and, when the
// position really changes, runs the setpoint rule. Returns whether it changed.
bool MoveSpinner(ControlState& state, int index, int position);

}  // namespace otbor
