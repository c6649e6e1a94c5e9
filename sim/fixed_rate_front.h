#pragma once

#include <optional>
#include <vector>

#include "sim/closed_loop.h"

namespace otbor::sim {

// The best a fixed take-off rate can do on the column, run by the column's truth: 30
// minutes at total reflux once the vapour has reached the top, heads of a tenth of the
// charge's alcohol into a jar of their own at 0.15 of what the column then separates,
// and the body at `bodyMlPerHour` into «тело» until the column can no longer make it
// clean; then «хвосты», and the run ends. Without a body rate it ends at the body's start,
// where SeparableAtTheBody() tells what the column separates then. A column that cannot
// separate at all, or is spent before its heads are out, ends it at once (with nothing
// separable at the body).
class FixedRateTakeOff : public TakeOffProgram {
public:
    explicit FixedRateTakeOff(std::optional<double> bodyMlPerHour) : bodyMlPerHour_(bodyMlPerHour) {}

    PeriodDecision Period(const PeriodSeen& seen) override;
    bool EndsTheBody() const override { return false; }

    double SeparableAtTheBody() const { return separableAtTheBody_; }

private:
    enum class Step { kWarmUp, kStabilising, kHeads, kBody, kDone };
    PeriodDecision Begin(Step step, const char* stage);

    std::optional<double> bodyMlPerHour_;
    Step step_ = Step::kWarmUp;
    column::ModelTime stabilisedAt_{0};
    double headsMlPerHour_ = 0;
    double separableAtTheBody_ = 0;
};

// One rate's run.
struct FrontPoint {
    double mlPerHour = 0;
    column::Jar body;         // the body's jar, judged as a blend
    bool bodyClean = false;
    double cleanBodyMl = 0;   // the clean portions in the body's jar, pulse by pulse
    std::optional<column::ModelTime> bodyEnd;  // the last clean portion's end
};

// The fixed rates from 0.1 to 1.0 of what the column separates at the body's start, in
// tenths, each run whole; none for a column that separates nothing there.
struct Front {
    double separableMlPerHour = 0;
    std::vector<FrontPoint> points;
};

Front FixedRateFront(const column::ColumnSetup& setup, std::uint32_t seed, const ControllerSetup& controller);

// Where a take-off that collected `cleanBodyMl` of clean body by `hours` stands against
// the front: how many ml more than the front at the same time, and how many hours sooner
// than the front for as much (negative: less, later). Nothing where the front's rates
// do not reach that time or that body.
struct FrontPlace {
    std::optional<double> mlOver;
    std::optional<double> hoursSooner;
};
FrontPlace PlaceOnFront(const Front& front, double cleanBodyMl, double hours);

}  // namespace otbor::sim
