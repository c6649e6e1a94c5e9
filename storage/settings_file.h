#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "controller/dephlegmator_reading_judge.h"

// The operator's settings that the state file has no line for, kept beside it in a
// file of their own so that the state file's thirteen lines stay as they are.
//
// One setting a line, "name=value", ended by LF; a line starting with "#" is a comment.
// A line this version does not know, or whose value it cannot read or is out of its
// range, leaves that setting at its default.

namespace otbor {

inline constexpr const char* kSettingsFileName = "settings.txt";

struct OperatorSettings {
    // «Ждать прогрева колонны»: hold the valve closed while the packing is far below its
    // threshold.
    bool waitForWarmUp = false;
    // The pressure, hPa, at which the operator last set the packing threshold.
    std::optional<double> referencePressure;
    // How fast the dephlegmator may warm near its threshold, judged on each reading.
    RiseLimit dephlegmatorRise{};
    // The cooling water's flow, l/min, below which for 2 s the heating is cut.
    double coolingWaterMinimum = 0.3;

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
