#pragma once

#include <QString>

#include <optional>

#include "app/command_line.h"
#include "app/operator_problems.h"
#include "devices/valve_output.h"

namespace otbor {

// An explicitly named port that cannot be opened ends the program before it touches a
// file: the operator asked for that valve and must not believe it is driven. `auto`
// and `none` are never refused: they may run without a valve by their meaning.
std::optional<EarlyExit> PortRefusal(const Options& options, const ValveOutput& valve);

// Likewise a heater output that cannot be opened: a heater the operator wired must not
// look interlocked when it is not. Nothing without one (`heater` null).
std::optional<EarlyExit> HeaterRefusal(const Options& options, const ValveOutput* heater);

struct ValveProblem {
    ProblemKind kind;  // kValve, or kValveSimulated for a valve left alone on purpose
    QString title;     // the few words for the window title
    QString detail;    // the sentence for stderr and the notification
};

// Whether the valve is really driven, asked after every write. A trace is named a
// problem even while it works: the column's valve is not driven then, and a trace
// left in a launcher by mistake must not look like a working take-off.
std::optional<ValveProblem> ValveProblemOf(PortKind kind, const ValveStatus& valve);

}  // namespace otbor
