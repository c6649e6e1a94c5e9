#pragma once

#include <optional>
#include <string>
#include <vector>

#include "column/column_model.h"
#include "controller/control_state.h"

namespace otbor::sim {

// What a program of the run sees of one period on the simulated column, once the
// controller's tick of the period has run.
struct PeriodSeen {
    column::ModelTime start;  // the period's start on the fake clock
    bool boundary;            // the tick closed a cycle
    // The controller's state after the tick: the averages T(1) and T(2) of a boundary, the
    // open time, the volumes… as the window shows them. The program may act on it as the
    // operator does (a spinner, «Запомнить»); it takes effect from the next boundary.
    ControlState& state;
    int lawOpenMs;  // the pulse the controller's law gives this period
    // The column itself, with what really is in it, which no sensor shows: only the
    // bench's own take-offs, the fixed rate of the front, may go by it.
    const column::ColumnModel& column;
};

// A program's decision for the period.
struct PeriodDecision {
    int openMs = 0;                   // how long the valve opens at the period's start
    std::vector<std::string> stages;  // the stages that begin with this period, in order: «Головы»…
    bool ended = false;               // the program has ended the run
};

class FastController;

// What decides the take-off in place of the controller's law alone, period by period,
// and says which stage of the run it is in. The stages «Головы», «Тело» and «Хвосты»
// each put a new jar under the valve. Without a program the law's pulses go to the
// valve and the column's own phases stand for the stages. A run program plugs in as
// one more of these; the bench's fixed rate is one.
class TakeOffProgram {
public:
    virtual ~TakeOffProgram() = default;

    // A program that drives the controller's own tick, as otbor's session wires a run
    // program to it, is wired to it here before the first period.
    virtual void Wire(FastController&) {}

    virtual PeriodDecision Period(const PeriodSeen& seen) = 0;

    // Whether the program says where the body ends (a run program does: its next stage
    // ends it); a fixed rate does not, and its body ends with its last clean portion.
    virtual bool EndsTheBody() const = 0;
};

}  // namespace otbor::sim
