#include "storage/settings_file.h"

#include <fstream>
#include <sstream>

#include "controller/text_forms.h"
#include "devices/system_error_text.h"
#include "storage/durable_directory.h"

namespace otbor {
namespace {

constexpr std::string_view kWaitForWarmUp = "wait-for-warm-up";
constexpr std::string_view kReferencePressure = "reference-pressure-hpa";

// A setting read as a number, kept only within its range.
struct NumberSetting {
    std::string_view name;
    double& (*field)(OperatorSettings&);
    double lowest, highest;
};

const NumberSetting kNumberSettings[] = {
    {"dephlegmator-rise-c-per-min",
     [](OperatorSettings& s) -> double& { return s.dephlegmatorRise.celsiusPerMinute; }, 0.1, 60},
    {"dephlegmator-rise-within-c",
     [](OperatorSettings& s) -> double& { return s.dephlegmatorRise.withinCelsius; }, 0, 100},
    {"cooling-water-min-l-per-min",
     [](OperatorSettings& s) -> double& { return s.coolingWaterMinimum; }, 0, 100},
};

void ApplySetting(OperatorSettings& settings, std::string_view name, std::string_view value) {
    if (name == kWaitForWarmUp && (value == "0" || value == "1")) {
        settings.waitForWarmUp = value == "1";
    } else if (name == kReferencePressure) {
        if (const std::optional<double> pressure = PlainNumber(value)) {
            settings.referencePressure = pressure;
        }
    }
    for (const NumberSetting& setting : kNumberSettings) {
        const std::optional<double> number = name == setting.name ? PlainNumber(value) : std::nullopt;
        if (number && *number >= setting.lowest && *number <= setting.highest) {
            setting.field(settings) = *number;
        }
    }
}

}  // namespace

std::string SettingsText(const OperatorSettings& settings) {
    std::ostringstream text;
    text << "# otbor: настройки оператора, которых нет в mytunes.log\n";
    text << kWaitForWarmUp << '=' << (settings.waitForWarmUp ? 1 : 0) << '\n';
    OperatorSettings copy = settings;  // the table reaches its fields to write them too
    for (const NumberSetting& setting : kNumberSettings) {
        text << setting.name << '=' << NumberText(setting.field(copy)) << '\n';
    }
    if (settings.referencePressure) {
        text.precision(1);
        text << kReferencePressure << '=' << std::fixed << *settings.referencePressure << '\n';
    }
    return text.str();
}

OperatorSettings ReadSettingsText(std::string_view text) {
    OperatorSettings settings;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::size_t equals = line.find('=');
        if (line.starts_with('#') || equals == std::string_view::npos) continue;
        ApplySetting(settings, line.substr(0, equals), line.substr(equals + 1));
    }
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
