#include "sim/column_options.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "column/named.h"
#include "common/small_file.h"
#include "column/packing.h"
#include "column/washes.h"

namespace otbor::sim {
namespace {

using column::ColumnSetup;
using Problem = std::optional<std::string>;

std::string RangeText(double low, double high) {
    char text[96];
    std::snprintf(text, sizeof text, "число от %g до %g (десятичная точка)", low, high);
    return text;
}

// A number within [low, high], written with a decimal point.
std::optional<double> NumberIn(std::string_view text, double low, double high) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// A number within [low, high] given to `set`; what is wrong with the text otherwise.
template <typename Set>
Problem WithNumber(std::string_view text, double low, double high, const char* unit, Set set) {
    const std::optional<double> value = NumberIn(text, low, high);
    if (!value) return "нужно " + RangeText(low, high) + unit;
    set(*value);
    return std::nullopt;
}

Problem Wash(ColumnSetup& setup, std::string_view text) {
    const column::Wash* wash = column::FindWash(text);
    if (!wash) return "есть " + column::NamesOf(column::Washes());
    setup.charge.mgPerLitre = wash->mgPerLitre;
    return std::nullopt;
}

Problem Packing(ColumnSetup& setup, std::string_view text) {
    const column::PackingType* packing = column::FindPacking(text);
    if (!packing) return "есть " + column::NamesOf(column::PackingTypes());
    setup.packing.kind = packing->kind;
    return std::nullopt;
}

Problem SensorStage(ColumnSetup& setup, std::string_view text) {
    const std::optional<double> value = NumberIn(text, 1, 100);
    if (!value || *value != static_cast<int>(*value)) return "нужно целое от 1 до 100";
    setup.packingSensorStage = static_cast<int>(*value);
    return std::nullopt;
}

Problem StillSensor(ColumnSetup& setup, std::string_view text) {
    if (text != "yes" && text != "no") return "нужно yes или no";
    setup.stillSensor = text == "yes";
    return std::nullopt;
}

}  // namespace

const std::vector<ColumnOption>& ColumnOptions() {
    static const std::vector<ColumnOption> options = {
        {"charge-litres", "Л", "объём браги в кубе (по умолчанию 1.5)",
         [](ColumnSetup& s, std::string_view t) { return WithNumber(t, 0.5, 200, "", [&](double v) { s.charge.litres = v; }); }},
        {"charge-strength", "ПРОЦ", "крепость браги, % об. (по умолчанию 40)",
         [](ColumnSetup& s, std::string_view t) {
             return WithNumber(t, 3, 70, ", % об.", [&](double v) { s.charge.strength = v / 100; });
         }},
        {"wash", "ИМЯ", "брага: sugar — сахарная (по умолчанию),\ngrain — зерновая, fruit — фруктовая", Wash},
        {"watts", "ВТ", "мощность нагрева (по умолчанию 1000)",
         [](ColumnSetup& s, std::string_view t) { return WithNumber(t, 100, 20000, "", [&](double v) { s.heatingWatts = v; }); }},
        {"still-loss", "ВТ/К", "потери тепла куба на градус выше комнаты\n(по умолчанию 1.5)",
         [](ColumnSetup& s, std::string_view t) {
             return WithNumber(t, 0, 50, "", [&](double v) { s.stillLossWattsPerKelvin = v; });
         }},
        {"column-loss", "ВТ/К", "потери тепла колонны на градус выше комнаты\n(по умолчанию 0.3)",
         [](ColumnSetup& s, std::string_view t) {
             return WithNumber(t, 0, 20, "", [&](double v) { s.columnLossWattsPerKelvin = v; });
         }},
        {"packing", "ИМЯ", "насадка: scrubber — губки (по умолчанию),\nrings-6mm, rings-13mm — кольца Рашига,\nmarbles — шарики", Packing},
        {"packing-height", "М", "высота насадки (по умолчанию 1.5)",
         [](ColumnSetup& s, std::string_view t) {
             return WithNumber(t, 0.1, 6, ", м", [&](double v) { s.packing.heightMetres = v; });
         }},
        {"holdup", "МЛ", "задержка жидкости на ступени (по умолчанию 5)",
         [](ColumnSetup& s, std::string_view t) { return WithNumber(t, 0.5, 500, "", [&](double v) { s.holdUpMlPerStage = v; }); }},
        {"efficiency", "ДОЛЯ", "к. п. д. ступени по Мерфри (по умолчанию 1)",
         [](ColumnSetup& s, std::string_view t) { return WithNumber(t, 0.1, 1, "", [&](double v) { s.murphreeEfficiency = v; }); }},
        {"packing-sensor-stage", "N", "ступень датчика насадки, считая сверху\n(по умолчанию 4)", SensorStage},
        {"still-sensor", "yes|no", "есть ли датчик куба, третий канал\n(по умолчанию yes)", StillSensor},
    };
    return options;
}

std::optional<std::string> ApplyColumnOption(ColumnSetup& setup, std::string_view name, std::string_view value) {
    const std::vector<ColumnOption>& options = ColumnOptions();
    const auto option = std::find_if(options.begin(), options.end(), [name](const ColumnOption& o) { return o.name == name; });
    if (option == options.end()) return "неизвестная настройка колонны «" + std::string(name) + "»";
    if (const Problem problem = option->apply(setup, value)) {
        return "непонятное значение «" + std::string(value) + "» у " + option->name + ": " + *problem;
    }
    return std::nullopt;
}

std::optional<std::string> ApplyColumnFile(ColumnSetup& setup, const std::filesystem::path& file) {
    const SmallFile read = ReadSmallFile(file, kSmallFileBound, Links::kFollow);
    if (!read.Read()) {
        return "не удалось прочитать файл колонны " + file.string() + (read.Missing() ? ": его нет" : ": " + read.Refusal());
    }
    std::istringstream in(read.text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        const std::size_t equals = line.find('=');
        const Problem problem = equals == std::string::npos
                                    ? Problem("нет «=» в строке «" + line + "»")
                                    : ApplyColumnOption(setup, std::string_view(line).substr(0, equals),
                                                        std::string_view(line).substr(equals + 1));
        if (problem) return file.string() + ", строка " + std::to_string(number) + ": " + *problem;
    }
    return std::nullopt;
}

std::optional<std::string> ColumnProblem(const ColumnSetup& setup) {
    if (setup.packingSensorStage > setup.Stages()) {
        return "датчик насадки на ступени " + std::to_string(setup.packingSensorStage) + ", а у насадки их " +
               std::to_string(setup.Stages()) + " (packing-sensor-stage не больше числа ступеней)";
    }
    return std::nullopt;
}

}  // namespace otbor::sim
