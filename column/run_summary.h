#pragma once

#include <cstdio>
#include <string>

#include "column/column_model.h"

namespace otbor::column {

// `format` with `values`, as printf writes them, up to 511 bytes.
std::string Formatted(const char* format, auto... values) {
    char text[512];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// A run's take-off as a distiller scores it, in Russian, a line each: the charge; what
// counts as clean; every jar as a blend, clean or not; the clean body, portion by
// portion, as a share of the charge's alcohol with the congeners it carries, and the
// heads and the tails by the same rule; the time to the end of the body; the vapour lost
// past the dephlegmator, when the heating stopped, and when the setup's cooling water failed.
std::string RunSummary(const ColumnModel& model);

// A jar's line: "«тело»: 412.0 мл, крепость 96.3 %, …; чистая".
std::string JarText(const Jar& jar, const PurityLimits& limits);

// The congeners of `part`: "ацетальдегид 1.2, этилацетат 3.4, метанол 25.0, изоамилол 0.3 мг/л".
std::string CongenersText(const Composition& part);

// The share of the charge's alcohol that `part` carries, 0 to 1.
double ShareOfChargedAlcohol(const ColumnModel& model, const Composition& part);

// "01:02:03".
std::string ClockText(ModelTime time);

}  // namespace otbor::column
