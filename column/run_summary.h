#pragma once

#include <string>

#include "column/column_model.h"

namespace otbor::column {

// A run's take-off as a distiller scores it, in Russian, a line each: the charge; the
// clean body by the purity limits, as a share of the charge's alcohol, with the congeners
// it carries; the heads and the tails by the same rule; the time to the end of the body;
// the vapour lost past the dephlegmator and when the heating stopped.
std::string RunSummary(const ColumnModel& model);

// The share of the charge's alcohol that `part` carries, 0 to 1.
double ShareOfChargedAlcohol(const ColumnModel& model, const Composition& part);

// "01:02:03".
std::string ClockText(ModelTime time);

}  // namespace otbor::column
