#pragma once

#include <optional>
#include <string>

#include "program/program_settings.h"
#include "program/stage_rules.h"

namespace otbor::program {

// The law of «Тело»: how the body's take-off follows the column. Like a stage's rule it
// keeps nothing of its own; its state is the record's BodyState.
class BodyLawRule {
public:
    virtual ~BodyLawRule() = default;

    virtual void Begin(Context& context) const = 0;
    virtual void AtPeriod(Context& context, double deliveredMl) const = 0;
    virtual void AtBoundary(Context& context) const = 0;
    virtual double OpenTime(const Context& context, double lawOpenMs) const = 0;
    // The rate it takes off now against the rate it started with, 0 to 1; none until
    // the start rate is known.
    virtual std::optional<double> ShareOfStartRate(const Context& context) const = 0;
    virtual std::string Progress(const Context& context) const = 0;
};

const BodyLawRule& BodyLawOf(BodyLaw law);

// The share of the body's rate the still's temperature allows: whole up to the taper's
// start, its share from its end on, in a straight line between.
double StillShare(const ProgramSettings& settings, double stillC);

}  // namespace otbor::program
