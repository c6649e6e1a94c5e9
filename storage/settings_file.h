#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "program/program_settings.h"
#include "controller/dephlegmator_reading_judge.h"

// The operator's settings that the state file has no line for, kept beside it in a
// file of their own so that the state file's thirteen lines stay as they are.
//
// One setting a line, "name=value", ended by LF; a line starting with "#" is a comment
// and a blank line is nothing. A name this version does not know is passed over (a
// newer version's setting). A known setting whose value cannot be right is refused and
// stays at its default. A file with any other line, or one that is not text, is no
// settings file at all.

namespace otbor {

inline constexpr const char* kSettingsFileName = "settings.txt";

struct OperatorSettings {
    // «Ждать прогрева колонны»: hold the valve closed while the packing is far below its
    // threshold.
    bool waitForWarmUp = false;
    // The pressure, hPa, at which the operator last set the packing threshold: within
    // 800..1100, kept as exactly as it was read.
    std::optional<double> referencePressure;
    // The run program's, each under its name of program::Settings().
    program::ProgramSettings program;
    // How fast the dephlegmator may warm near its threshold, judged on each reading.
    RiseLimit dephlegmatorRise{};
    // The cooling water's flow, l/min, below which for 2 s the heating is cut.
    double coolingWaterMinimum = 0.3;

    bool operator==(const OperatorSettings&) const = default;
};

std::string SettingsText(const OperatorSettings& settings);

// What a settings text gives.
struct SettingsReading {
    OperatorSettings settings;
    // Each known setting whose value was refused, as the operator is told of it: what
    // it is, its line with the value quoted cleaned, and what holds instead.
    std::vector<std::string> refused;
    // Why the text is no settings at all; then the settings are the defaults.
    std::optional<std::string> notSettings;
};
SettingsReading ReadSettingsText(std::string_view text);

struct LoadedSettings {
    OperatorSettings settings;
    // What the operator is told when the file was not taken as it was written, in
    // Russian; nothing when it was, or when there is no file.
    std::optional<std::string> problem;
};

// The settings in `directory`; the defaults without a file. A file that cannot be read
// as settings (not a regular file, a link, unreadable, beyond 64 KB: common/small_file.h;
// or no settings text) is
// set aside as settings.txt.bad (storage/set_aside.h), so that nothing of it is lost
// and the next save writes a good one, and the defaults are used.
LoadedSettings LoadSettings(const std::filesystem::path& directory);

// Replaces the settings file crash-safely. Empty when it succeeded; otherwise why not,
// one Russian sentence for the operator.
std::optional<std::string> SaveSettings(const OperatorSettings& settings,
                                        const std::filesystem::path& directory);

}  // namespace otbor
