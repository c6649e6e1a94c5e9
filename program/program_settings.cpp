#include "program/program_settings.h"

#include <algorithm>
#include <cmath>

#include "controller/text_forms.h"

namespace otbor::program {
namespace {

using Kind = Setting::Kind;

constexpr std::string_view kCharge = "Загрузка";
constexpr std::string_view kWarmUp = "Прогрев и стабилизация";
constexpr std::string_view kHeads = "Головы";
constexpr std::string_view kBody = "Тело";
constexpr std::string_view kBodyEnd = "Конец тела";
constexpr std::string_view kTails = "Хвосты";

Setting Number(std::string_view name, std::string_view group, std::string_view label,
               double ProgramSettings::*member, double low, double high, double step, int decimals) {
    return {name, group, label, Kind::kNumber, low, high, step, decimals, {}, member};
}

Setting Switch(std::string_view name, std::string_view group, std::string_view label,
               bool ProgramSettings::*member) {
    return {name, group, label, Kind::kSwitch, 0, 1, 1, 0, {}, nullptr, member};
}

// A choice between values of an enumeration, held in `member`, each with its word in the
// file and its words in the window.
template <typename Enumeration, Enumeration ProgramSettings::*member>
Setting Choice(std::string_view name, std::string_view group, std::string_view label,
               std::vector<std::pair<std::string_view, std::string_view>> choices) {
    return {name, group, label, Kind::kChoice, 0, static_cast<double>(choices.size() - 1), 1, 0, std::move(choices),
            nullptr, nullptr, [](const ProgramSettings& s) { return static_cast<int>(s.*member); },
            [](ProgramSettings& s, int index) { s.*member = static_cast<Enumeration>(index); }};
}

const std::vector<Setting>& Table() {
    static const std::vector<Setting> table = {
        Number("charge-litres", kCharge, "Объём загрузки, л", &ProgramSettings::chargeLitres, 0.5, 200, 0.5, 1),
        Number("charge-strength-percent", kCharge, "Крепость загрузки, %", &ProgramSettings::chargeStrengthPercent,
               5, 96, 1, 1),
        Number("warm-up-packing-c", kWarmUp, "Прогрев окончен: насадка, °C", &ProgramSettings::vapourAtPackingC, 40,
               78, 1, 1),
        Number("stabilisation-minutes", kWarmUp, "Стабилизация не меньше, мин",
               &ProgramSettings::stabilisationMinutes, 0, 600, 5, 0),
        Number("stabilisation-steady-minutes", kWarmUp, "Насадка неизменна, мин", &ProgramSettings::steadyMinutes,
               1, 120, 1, 0),
        Choice<HeadsMeasure, &ProgramSettings::headsMeasure>("heads-measure", kHeads, "Объём голов задан",
                                                             {{"share", "долей спирта"}, {"ml", "в мл"}}),
        Number("heads-percent", kHeads, "Головы, % спирта загрузки", &ProgramSettings::headsPercent, 0.5, 30, 0.5, 1),
        Number("heads-ml", kHeads, "Головы, мл", &ProgramSettings::headsMl, 1, 20000, 10, 0),
        Number("heads-rate-ml-h", kHeads, "Отбор голов, мл/ч", &ProgramSettings::headsRateMlH, 10, 3000, 10, 0),
        Switch("jar-change-waits", kHeads, "Смену ёмкости подтверждает оператор", &ProgramSettings::jarChangeWaits),
        Choice<BodyLaw, &ProgramSettings::bodyLaw>("body-law", kBody, "Закон отбора тела",
                                                   {{"column-rate", "скорость колонны"}, {"packing-threshold", "порог насадки"}}),
        Number("body-t0-above-azeotrope-c", kBody, "T0 выше азеотропа не больше, °C",
               &ProgramSettings::mostAboveAzeotropeC, 0.05, 5, 0.05, 2),
        Number("body-probe-start-ml-h", kBody, "Поиск скорости с, мл/ч", &ProgramSettings::probeStartMlH, 10, 5000,
               10, 0),
        Number("body-probe-step-percent", kBody, "Шаг поиска, %", &ProgramSettings::probeStepPercent, 1, 100, 1, 0),
        Number("body-probe-step-minutes", kBody, "Шаг поиска, мин", &ProgramSettings::probeStepMinutes, 1, 60, 1, 0),
        Number("body-probe-rise-c", kBody, "Поиск окончен: насадка выше T0 на, °C", &ProgramSettings::probeRiseC,
               0.02, 1, 0.01, 2),
        Number("body-rate-percent", kBody, "Скорость тела, % найденной", &ProgramSettings::bodyRatePercent, 10, 100,
               1, 0),
        Number("body-stop-rise-c", kBody, "Стоп: насадка выше T0 на, °C", &ProgramSettings::stopRiseC, 0.02, 1, 0.01,
               2),
        Number("body-resume-rise-c", kBody, "Пуск: насадка не выше T0 +, °C", &ProgramSettings::resumeRiseC, 0, 1,
               0.01, 2),
        Number("body-decrement-percent", kBody, "После стопа скорость ниже на, %",
               &ProgramSettings::decrementPercent, 0, 50, 1, 0),
        Switch("body-taper", kBody, "Снижать скорость по кубу", &ProgramSettings::taperByStill),
        Number("body-taper-from-c", kBody, "Снижать с куба, °C", &ProgramSettings::taperFromC, 80, 100, 0.1, 1),
        Number("body-taper-to-c", kBody, "До куба, °C", &ProgramSettings::taperToC, 80, 100, 0.1, 1),
        Number("body-taper-percent", kBody, "До скорости, %", &ProgramSettings::taperPercent, 5, 100, 1, 0),
        Switch("body-end-by-still", kBodyEnd, "По кубу", &ProgramSettings::endByStill),
        Number("body-end-still-c", kBodyEnd, "Куб, °C", &ProgramSettings::endStillC, 85, 100, 0.1, 1),
        Switch("body-end-by-stop", kBodyEnd, "По долгому стопу", &ProgramSettings::endByStop),
        Number("body-end-stop-minutes", kBodyEnd, "Стоп дольше, мин", &ProgramSettings::endStopMinutes, 1, 240, 1,
               0),
        Switch("body-end-by-rate", kBodyEnd, "По скорости", &ProgramSettings::endByRate),
        Number("body-end-rate-percent", kBodyEnd, "Скорость упала до, % начальной",
               &ProgramSettings::endRatePercent, 1, 90, 1, 0),
        Switch("tails", kTails, "Отбирать хвосты", &ProgramSettings::tails),
        Number("tails-rate-ml-h", kTails, "Отбор хвостов, мл/ч", &ProgramSettings::tailsRateMlH, 10, 5000, 10, 0),
        Switch("tails-end-by-still", kTails, "Конец по кубу", &ProgramSettings::tailsEndByStill),
        Number("tails-end-still-c", kTails, "Конец: куб, °C", &ProgramSettings::tailsEndStillC, 85, 100, 0.1, 1),
        Number("tails-end-ml", kTails, "Конец: хвостов, мл", &ProgramSettings::tailsEndMl, 10, 50000, 10, 0),
    };
    return table;
}

bool InRange(const Setting& setting, double value) { return value >= setting.low && value <= setting.high; }

}  // namespace

double ProgramSettings::AlcoholMl() const { return chargeLitres * 1000 * chargeStrengthPercent / 100; }

double ProgramSettings::HeadsMl() const {
    return headsMeasure == HeadsMeasure::kMillilitres ? headsMl : AlcoholMl() * headsPercent / 100;
}

std::vector<std::string> ProgramSettings::StillCriteria() const {
    std::vector<std::string> criteria;
    const bool columnRate = bodyLaw == BodyLaw::kColumnRate;
    if (columnRate && taperByStill) criteria.push_back("снижение скорости тела по кубу");
    if (endByStill) criteria.push_back("конец тела по кубу");
    if (tails && tailsEndByStill) criteria.push_back("конец хвостов по кубу");
    return criteria;
}

std::span<const Setting> Settings() { return Table(); }

const Setting* FindSetting(std::string_view name) {
    const auto found = std::find_if(Table().begin(), Table().end(),
                                    [&](const Setting& setting) { return setting.name == name; });
    return found == Table().end() ? nullptr : &*found;
}

double ValueOf(const ProgramSettings& settings, const Setting& setting) {
    switch (setting.kind) {
        case Kind::kNumber: return settings.*setting.number;
        case Kind::kSwitch: return settings.*setting.on ? 1 : 0;
        case Kind::kChoice: return setting.choiceOf(settings);
    }
    return 0;
}

void SetValue(ProgramSettings& settings, const Setting& setting, double value) {
    switch (setting.kind) {
        case Kind::kNumber: settings.*setting.number = std::clamp(value, setting.low, setting.high); return;
        case Kind::kSwitch: settings.*setting.on = value != 0; return;
        case Kind::kChoice:
            setting.choose(settings,
                           std::clamp(static_cast<int>(value), 0, static_cast<int>(setting.choices.size()) - 1));
            return;
    }
}

std::string ValueText(const ProgramSettings& settings, const Setting& setting) {
    switch (setting.kind) {
        case Kind::kNumber: return RoundedText(settings.*setting.number, setting.decimals);
        case Kind::kSwitch: return settings.*setting.on ? "1" : "0";
        case Kind::kChoice:
            return std::string(setting.choices.at(static_cast<std::size_t>(setting.choiceOf(settings))).first);
    }
    return "";
}

bool SetFromText(ProgramSettings& settings, const Setting& setting, std::string_view value) {
    switch (setting.kind) {
        case Kind::kNumber: {
            const std::optional<double> number = PlainNumber(value);
            if (!number || !InRange(setting, *number)) return false;
            settings.*setting.number = *number;
            return true;
        }
        case Kind::kSwitch:
            if (value != "0" && value != "1") return false;
            settings.*setting.on = value == "1";
            return true;
        case Kind::kChoice:
            for (std::size_t i = 0; i < setting.choices.size(); ++i) {
                if (setting.choices[i].first != value) continue;
                setting.choose(settings, static_cast<int>(i));
                return true;
            }
            return false;
    }
    return false;
}

}  // namespace otbor::program
