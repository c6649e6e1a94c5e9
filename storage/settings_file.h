#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "program/program_settings.h"

// The operator's settings that the state file has no line for, kept beside it in a
// file of their own so that the state file's thirteen lines stay as they are.
//
// One setting a line, "name=value", ended by LF; a line starting with "#" is a comment.
// A line this version does not know, or whose value it cannot read, leaves that
// setting at its default.

namespace otbor {

inline constexpr const char* kSettingsFileName = "settings.txt";

struct OperatorSettings {
    // «Ждать прогрева колонны»: hold the valve closed while the packing is far below its
    // threshold.
    bool waitForWarmUp = false;
    // The pressure, hPa, at which the operator last set the packing threshold.
    std::optional<double> referencePressure;
    // The run program's, each under its name of program::Settings().
    program::ProgramSettings program;

    bool operator==(const OperatorSettings&) const = default;
};

std::string SettingsText(const OperatorSettings& settings);
OperatorSettings ReadSettingsText(std::string_view text);

// The settings in `directory`; the defaults when the file is missing or unreadable.
OperatorSettings LoadSettings(const std::filesystem::path& directory);

// Replaces the settings file crash-safely. Empty when it succeeded; otherwise why not,
// one Russian sentence for the operator.
std::optional<std::string> SaveSettings(const OperatorSettings& settings,
                                        const std::filesystem::path& directory);

}  // namespace otbor
