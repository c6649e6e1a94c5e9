#include "storage/settings_file.h"

#include <charconv>

#include "common/small_file.h"
#include "controller/pressure_file.h"
#include "controller/text_forms.h"
#include "devices/system_error_text.h"
#include "storage/durable_directory.h"
#include "storage/note_text.h"
#include "storage/quoted_excerpt.h"
#include "storage/set_aside.h"
#include "program/program_settings.h"

namespace otbor {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

bool TakeWaitForWarmUp(OperatorSettings& settings, std::string_view value) {
    if (value != "0" && value != "1") return false;
    settings.waitForWarmUp = value == "1";
    return true;
}

// A pressure no barometer gives where a column runs (a minus sign typed by mistake, a
// number that is none) would move the threshold by NaN or by degrees.
bool TakeReferencePressure(OperatorSettings& settings, std::string_view value) {
    const std::optional<double> pressure = PlainNumber(value);
    if (!pressure || !IsPlausiblePressure(*pressure)) return false;
    settings.referencePressure = pressure;
    return true;
}

// A number within its range, as the operator writes it ("1.5").
std::optional<double> NumberWithin(std::string_view value, double lowest, double highest) {
    const std::optional<double> number = PlainNumber(value);
    if (!number || !(*number >= lowest && *number <= highest)) return std::nullopt;
    return number;
}

bool TakeRiseRate(OperatorSettings& settings, std::string_view value) {
    const std::optional<double> rate = NumberWithin(value, 0.1, 60);
    if (rate) settings.dephlegmatorRise.celsiusPerMinute = *rate;
    return rate.has_value();
}

bool TakeRiseDistance(OperatorSettings& settings, std::string_view value) {
    const std::optional<double> distance = NumberWithin(value, 0, 100);
    if (distance) settings.dephlegmatorRise.withinCelsius = *distance;
    return distance.has_value();
}

// 0 watches nothing: no flow is below it.
bool TakeWaterMinimum(OperatorSettings& settings, std::string_view value) {
    const std::optional<double> minimum = NumberWithin(value, 0, 100);
    if (minimum) settings.coolingWaterMinimum = *minimum;
    return minimum.has_value();
}

struct Setting {
    std::string_view name;
    std::string_view calledByTheOperator;
    std::string_view whenRefused;  // what the value is not, and what holds instead
    bool (*take)(OperatorSettings&, std::string_view value);
};

constexpr Setting kSettings[] = {
    {"wait-for-warm-up", "«Ждать прогрева колонны»", "не 0 и не 1: галочка снята",
     TakeWaitForWarmUp},
    {"reference-pressure-hpa", "опорное давление порога насадки",
     "не давление от 800 до 1100 гПа: опорным станет первое свежее давление после запуска",
     TakeReferencePressure},
    {"dephlegmator-rise-c-per-min", "предел роста температуры дефлегматора у порога",
     "не число от 0.1 до 60 °C в минуту: действует 1.5", TakeRiseRate},
    {"dephlegmator-rise-within-c", "расстояние до порога дефлегматора, на котором судится рост",
     "не число от 0 до 100 °C: действует 10", TakeRiseDistance},
    {"cooling-water-min-l-per-min", "наименьший расход воды охлаждения",
     "не число от 0 до 100 л/мин: действует 0.3", TakeWaterMinimum},
};

const Setting* SettingNamed(std::string_view name) {
    for (const Setting& setting : kSettings) {
        if (setting.name == name) return &setting;
    }
    return nullptr;
}

bool IsSettingName(std::string_view name) {
    return !name.empty() && name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") ==
                                std::string_view::npos;
}

bool IsBlankLine(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

std::string RefusalText(std::string_view calledByTheOperator, std::string_view name,
                        std::string_view value, std::string_view whenRefused) {
    return std::string(calledByTheOperator) + " " + std::string(name) + "=" + QuotedExcerpt(value) +
           " — " + std::string(whenRefused);
}

// A run program's setting keeps its default when its value is refused.
std::string ProgramWhenRefused(const program::Setting& setting) {
    const std::string kept =
        ": действует значение по умолчанию " + program::ValueText(program::ProgramSettings{}, setting);
    switch (setting.kind) {
    case program::Setting::Kind::kSwitch: return "не 0 и не 1" + kept;
    case program::Setting::Kind::kChoice: {
        std::string words;
        for (const auto& [word, shown] : setting.choices) words += (words.empty() ? "" : ", ") + std::string(word);
        return "не одно из слов " + words + kept;
    }
    case program::Setting::Kind::kNumber: break;
    }
    const auto shown = [&setting](double value) {
        program::ProgramSettings bound;
        bound.*setting.number = value;
        return program::ValueText(bound, setting);
    };
    return "не число от " + shown(setting.low) + " до " + shown(setting.high) + kept;
}

// Takes one line; why it makes the text no settings, or nothing.
std::optional<std::string> TakeLine(std::string_view line, SettingsReading& reading) {
    if (!IsNoteLine(line)) return "в нём не текст";
    if (IsBlankLine(line) || line.starts_with('#')) return std::nullopt;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || !IsSettingName(line.substr(0, equals))) {
        return "строка " + QuotedExcerpt(line) + " не вида «имя=значение»";
    }
    const std::string_view name = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);
    if (const Setting* setting = SettingNamed(name)) {
        if (!setting->take(reading.settings, value)) {
            reading.refused.push_back(RefusalText(setting->calledByTheOperator, name, value,
                                                  setting->whenRefused));
        }
    } else if (const program::Setting* setting = program::FindSetting(name)) {
        if (!program::SetFromText(reading.settings.program, *setting, value)) {
            reading.refused.push_back(RefusalText("«" + std::string(setting->label) + "»", name,
                                                  value, ProgramWhenRefused(*setting)));
        }
    }
    return std::nullopt;
}

// Why a file that is there was not read, as the reason in brackets after "не читается
// как настройки".
std::string WhyNotRead(const SmallFile& read) {
    if (read.outcome == FileOutcome::kUnreadable) return "не читается: " + read.Refusal();
    return read.Refusal();
}

std::string RefusedDetail(const std::filesystem::path& file, const std::vector<std::string>& refused) {
    std::string detail = "В файле настроек " + file.string() +
                         " значения, которые не могут быть верны, отброшены: ";
    for (std::size_t i = 0; i < refused.size(); ++i) detail += (i == 0 ? "" : "; ") + refused[i];
    return detail + ".";
}

// Set aside, the file no longer stands in the way of the next save.
std::string SetAsideDetail(const std::filesystem::path& file, const std::string& why) {
    const SetAside aside = SetFileAside(file);
    const std::string where =
        aside.error ? "остался на месте: отложить его не удалось (" +
                          SystemErrorText(aside.error.value()) + ")"
                    : "перенесён в " + aside.to.string();
    return "Файл настроек " + file.string() + " не читается как настройки (" + why + ") и " +
           where + ". Действуют настройки по умолчанию: галочка «Ждать прогрева колонны» снята, "
                   "опорным давлением порога насадки станет первое свежее давление после запуска.";
}

}  // namespace

std::string SettingsText(const OperatorSettings& settings) {
    std::string text = "# otbor: настройки оператора, которых нет в mytunes.log\n";
    text += "wait-for-warm-up=" + std::string(settings.waitForWarmUp ? "1" : "0") + "\n";
    text += "dephlegmator-rise-c-per-min=" + NumberText(settings.dephlegmatorRise.celsiusPerMinute) + "\n";
    text += "dephlegmator-rise-within-c=" + NumberText(settings.dephlegmatorRise.withinCelsius) + "\n";
    text += "cooling-water-min-l-per-min=" + NumberText(settings.coolingWaterMinimum) + "\n";
    if (settings.referencePressure) {
        // The shortest text that reads back as the same number: the pressure as the
        // logger wrote it, 1013.25, not rounded to 1013.2.
        text += "reference-pressure-hpa=" + ExactText(*settings.referencePressure) + "\n";
    }
    for (const program::Setting& setting : program::Settings()) {
        text += std::string(setting.name) + "=" + program::ValueText(settings.program, setting) + "\n";
    }
    return text;
}

SettingsReading ReadSettingsText(std::string_view text) {
    SettingsReading reading;
    // Windows Notepad begins a file it saves as UTF-8 with a byte-order mark.
    if (text.starts_with(kUtf8ByteOrderMark)) text.remove_prefix(kUtf8ByteOrderMark.size());
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (auto why = TakeLine(line, reading)) return {{}, {}, std::move(why)};
    }
    return reading;
}

LoadedSettings LoadSettings(const std::filesystem::path& directory) {
    const std::filesystem::path file = directory / kSettingsFileName;
    const SmallFile read = ReadSmallFile(file, kSmallFileBound, Links::kRefuse);
    if (read.Missing()) return {};
    if (!read.Read()) return {{}, SetAsideDetail(file, WhyNotRead(read))};
    SettingsReading reading = ReadSettingsText(read.text);
    if (reading.notSettings) return {{}, SetAsideDetail(file, *reading.notSettings)};
    if (!reading.refused.empty()) return {reading.settings, RefusedDetail(file, reading.refused)};
    return {reading.settings, std::nullopt};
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
