#include "storage/settings_file.h"

#include <sstream>

#include "common/small_file.h"
#include "controller/text_forms.h"
#include "devices/system_error_text.h"
#include "storage/durable_directory.h"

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
    }
}

}  // namespace

std::string SettingsText(const OperatorSettings& settings) {
    std::ostringstream text;
    text << "# otbor: настройки оператора, которых нет в mytunes.log\n";
    text << kWaitForWarmUp << '=' << (settings.waitForWarmUp ? 1 : 0) << '\n';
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

OperatorSettings LoadSettings(const std::filesystem::path& directory, std::string* refusal) {
    const SmallFile read = ReadSmallFile(directory / kSettingsFileName, kSmallFileBound, Links::kRefuse);
    if (refusal != nullptr) *refusal = read.Refusal();
    return ReadSettingsText(read.text);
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
