#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "column/column_model.h"

namespace otbor::sim {

// One setting of the operator's column and charge, by one name on the command line
// (--NAME VALUE) and in a column file (a line NAME=VALUE).
struct ColumnOption {
    const char* name;
    const char* valueName;  // in the help: "Л", "ВТ/К"…
    const char* help;       // in Russian, lines of at most 55 characters
    // Sets it; what is wrong with the value otherwise, in Russian.
    std::optional<std::string> (*apply)(column::ColumnSetup& setup, std::string_view value);
};

// charge-litres, charge-strength, wash, watts, still-loss, column-loss, packing,
// packing-height, holdup, efficiency, packing-sensor-stage, still-sensor.
const std::vector<ColumnOption>& ColumnOptions();

// Sets the option `name` of `setup` to `value`; what is wrong with it otherwise (in
// Russian, naming the option and the value).
std::optional<std::string> ApplyColumnOption(column::ColumnSetup& setup, std::string_view name, std::string_view value);

// Applies a column file's settings, a line each; a line starting with "#" and a blank
// line say nothing. What is wrong with the file otherwise, with its line's number.
std::optional<std::string> ApplyColumnFile(column::ColumnSetup& setup, const std::filesystem::path& file);

// What makes the column impossible, once every setting is applied: the packing's sensor
// below its last stage.
std::optional<std::string> ColumnProblem(const column::ColumnSetup& setup);

}  // namespace otbor::sim
