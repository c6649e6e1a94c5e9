#include "storage/settings_file.h"

#include <fstream>
#include <sstream>

#include "controller/text_forms.h"
#include "devices/system_error_text.h"
#include "storage/durable_directory.h"
#include "storage/name_value_text.h"

namespace otbor {
namespace {

constexpr std::string_view kWaitForWarmUp = "wait-for-warm-up";
constexpr std::string_view kReferencePressure = "reference-pressure-hpa";

void ApplySetting(OperatorSettings& settings, std::string_view name, std::string_view value) {
    if (name == kWaitForWarmUp && (value == "0" || value == "1")) {
        settings.waitForWarmUp = value == "1";
    } else if (name == kReferencePressure) {
        if (const std::optional<double> pressure = PlainNumber(value)) {
            settings.referencePressure = pressure;
        }
    } else if (const program::Setting* setting = program::FindSetting(name)) {
        program::SetFromText(settings.program, *setting, value);
    }
}

}  // namespace

std::string SettingsText(const OperatorSettings& settings) {
    NameValuePairs pairs{{std::string(kWaitForWarmUp), settings.waitForWarmUp ? "1" : "0"}};
    if (settings.referencePressure) {
        std::ostringstream pressure;
        pressure.precision(1);
        pressure << std::fixed << *settings.referencePressure;
        pairs.emplace_back(kReferencePressure, pressure.str());
    }
    for (const program::Setting& setting : program::Settings()) {
        pairs.emplace_back(setting.name, program::ValueText(settings.program, setting));
    }
    return NameValueText("otbor: настройки оператора, которых нет в mytunes.log", pairs);
}

OperatorSettings ReadSettingsText(std::string_view text) {
    OperatorSettings settings;
    for (const auto& [name, value] : ReadNameValueText(text)) ApplySetting(settings, name, value);
    return settings;
}

OperatorSettings LoadSettings(const std::filesystem::path& directory) {
    std::ifstream input(directory / kSettingsFileName, std::ios::binary);
    std::ostringstream text;
    text << input.rdbuf();
    return ReadSettingsText(text.str());
}

std::optional<std::string> SaveSettings(const OperatorSettings& settings,
                                        const std::filesystem::path& directory) {
    DurableDirectory files(directory);
    const std::error_code error = files.Replace(kSettingsFileName, SettingsText(settings));
    if (!error) return std::nullopt;
    return std::string("Не удалось сохранить настройки в ") + kSettingsFileName + ": " +
           SystemErrorText(error.value()) + ".";
}

}  // namespace otbor
