// The run program on the simulated column (fake clock, the model valve's own flow as a
// calibration gives it, the pressure read): the body's jar as a blend, its clean
// portions and the hours to the end of «Тело», against fixed body rates after the same
// stabilisation and heads (the fixed-rate front), on the column's variants and two seeds,
// and against the controller's law at its defaults. The targets: on every variant the
// body's jar clean and at or above the front at equal time, on average 3 % above it, and
// on the default column at least the law's clean body in at most 45 % of its hours.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "column/scenarios.h"
#include "program/program_settings.h"
#include "column/variants.h"
#include "tests/support/program_loop_run.h"
#include "tests/support/scratch_directory.h"

namespace {

using namespace otbor;
using column::ModelTime;

constexpr ModelTime kPeriod = std::chrono::milliseconds(2500);
constexpr std::chrono::hours kLimit{40};
constexpr int kFrontRates = 10;

double Hours(ModelTime time) { return std::chrono::duration<double, std::ratio<3600>>(time).count(); }

struct Variant {
    const char* name;
    column::ColumnSetup column;
    program::ProgramSettings settings;
};

// The column's variants, each with `changes` (pairs of a setting's name and value) made
// to the program's settings: the demo's for the small charges, the defaults for 30 l.
std::vector<Variant> Variants(const std::vector<std::pair<std::string, std::string>>& changes) {
    std::vector<Variant> variants;
    for (const column::Variant& each : column::Variants()) {
        Variant variant{each.name, column::ColumnSetup{}, testing::DemoSettings()};
        each.apply(variant.column);
        if (std::string_view(each.name) == "charge-30l") variant.settings = program::ProgramSettings{};
        variant.settings.jarChangeWaits = false;
        for (const auto& [name, value] : changes) program::SetFromText(variant.settings, *program::FindSetting(name), value);
        variants.push_back(variant);
    }
    return variants;
}

struct FrontPoint {
    double rateMlH;
    double cleanMl;  // the clean portions after the heads
    double hours;    // from the start to the end of the last clean portion
};

// A fixed body rate after the same stabilisation and heads as the program's: the valve
// closed until 30 min after the vapour reached the top, the heads at their rate, then the
// rate until the tails have lasted half an hour. Returns the separable rate at the
// body's start too.
FrontPoint FixedRate(const Variant& variant, std::uint32_t seed, double shareOfSeparable, double* separable = nullptr) {
    const column::ColumnSetup& setup = variant.column;
    column::ColumnModel model(setup, seed);
    const auto openFor = [&](double rate) {
        const double ms = rate * Hours(kPeriod) / setup.valve.millilitresPerMs + setup.valve.deadTimeMs;
        return std::chrono::duration_cast<ModelTime>(std::chrono::duration<double, std::milli>(ms));
    };
    const auto period = [&](double rate) {
        const ModelTime start = model.Now();
        model.SetValve(true, start);
        model.AdvanceTo(start + std::min(openFor(rate), kPeriod));
        model.SetValve(false, model.Now());
        model.AdvanceTo(start + kPeriod);
    };
    while (model.Truth().phase < column::Phase::kHeads) model.AdvanceTo(model.Now() + kPeriod);
    model.AdvanceTo(model.Now() + std::chrono::minutes(30));
    while (model.Truth().collected.Total().Millilitres() < variant.settings.HeadsMl()) {
        period(variant.settings.headsRateMlH);
    }
    const double rate = model.Truth().separableMlPerHour * shareOfSeparable;
    if (separable) *separable = model.Truth().separableMlPerHour;
    const double cleanBefore = model.Truth().collected.body.Millilitres();
    std::optional<ModelTime> tails;
    while (model.Now() < kLimit && (!tails || model.Now() - *tails < std::chrono::minutes(30))) {
        period(rate);
        if (!tails && model.Truth().phase == column::Phase::kTails) tails = model.Now();
    }
    const column::ColumnTruth& truth = model.Truth();
    return {rate, truth.collected.body.Millilitres() - cleanBefore, truth.bodyEndedAt ? Hours(*truth.bodyEndedAt) : 0};
}

// The best clean body of the front's rates that end by `hours`, in straight lines between
// them: what a fixed rate collects in that time.
double FrontAt(std::vector<FrontPoint> front, double hours) {
    std::sort(front.begin(), front.end(), [](const FrontPoint& a, const FrontPoint& b) { return a.hours < b.hours; });
    double best = 0, bestHours = 0;
    for (const FrontPoint& point : front) {
        if (point.cleanMl <= best) continue;
        if (point.hours > hours) return best + (point.cleanMl - best) * (hours - bestHours) / (point.hours - bestHours);
        best = point.cleanMl;
        bestHours = point.hours;
    }
    return best;
}

// The hours the front needs for `ml` of clean body; none when no rate reaches it.
std::optional<double> FrontHoursFor(std::vector<FrontPoint> front, double ml) {
    std::sort(front.begin(), front.end(), [](const FrontPoint& a, const FrontPoint& b) { return a.hours < b.hours; });
    double best = 0, bestHours = 0;
    for (const FrontPoint& point : front) {
        if (point.cleanMl <= best) continue;
        if (point.cleanMl >= ml) return bestHours + (point.hours - bestHours) * (ml - best) / (point.cleanMl - best);
        best = point.cleanMl;
        bestHours = point.hours;
    }
    return std::nullopt;
}

struct ProgramFigures {
    column::Composition jar;
    bool clean = false;
    double cleanMl = 0;  // the clean portions in the body's jar
    double hours = 0;    // from the start to the end of «Тело»
};

ProgramFigures ProgramOn(const Variant& variant, std::uint32_t seed, program::BodyLaw law) {
    const testing::ScratchDirectory scratch;
    program::ProgramSettings settings = variant.settings;
    settings.bodyLaw = law;
    const testing::LoopSettings loop{.flow = {column::kModelValve.millilitresPerMs, column::kModelValve.deadTimeMs},
                                     .correctForPressure = true};
    const testing::ProgramLoopRun run = testing::RunProgramOnColumn(variant.column, seed, scratch.Path(), settings,
                                                                    program::Stage::kWarmUp, kLimit, loop);
    const testing::FilledJar* body = run.Jar("тело");
    if (body == nullptr) return {};
    return {body->liquid, variant.column.purity.Clean(body->liquid), body->clean.Millilitres(), Hours(body->to)};
}

// The law at its default setpoints from the start, counting with the model valve's flow:
// its clean body and the hours to the end of the last clean portion.
FrontPoint LawOn(const Variant& variant, std::uint32_t seed) {
    const testing::ClosedLoopRun run = testing::RunColumnThroughTheTails(
        variant.column, seed, kLimit,
        {.flow = {column::kModelValve.millilitresPerMs, column::kModelValve.deadTimeMs}});
    return {0, run.truth.collected.body.Millilitres(), run.truth.bodyEndedAt ? Hours(*run.truth.bodyEndedAt) : 0};
}

struct Targets {
    std::vector<std::string> missed;
    void Judge(bool met, const std::string& what) {
        if (!met) missed.push_back(what);
    }
};

void PrintProgram(const char* name, const ProgramFigures& figures, const std::vector<FrontPoint>& front,
                  std::vector<double>& gains) {
    const double atEqualTime = FrontAt(front, figures.hours);
    std::printf("  %s: ёмкость «тело» %.1f мл, %.2f %%, метанол %.1f, изоамиловый спирт %.1f мг/л, %s; чистых порций %.1f мл за %.2f ч; "
                "фронт за то же время %.1f мл (%+.1f мл, %+.1f %%)",
                name, figures.jar.Millilitres(), figures.jar.Strength() * 100, figures.jar.MgPerLitre(column::Congener::kMethanol),
                figures.jar.MgPerLitre(column::Congener::kIsoamylAlcohol), figures.clean ? "чистая" : "НЕ чистая", figures.cleanMl, figures.hours,
                atEqualTime, figures.cleanMl - atEqualTime, (figures.cleanMl / atEqualTime - 1) * 100);
    gains.push_back(figures.cleanMl / atEqualTime - 1);
    if (const auto hours = FrontHoursFor(front, figures.cleanMl)) {
        std::printf(", столько же тела фронт даёт за %.2f ч", *hours);
    }
    std::printf("\n");
}

}  // namespace

// Settings to try instead of the defaults may follow as pairs: body-rate-percent 90 ….
int main(int argc, char** argv) {
    std::vector<std::pair<std::string, std::string>> changes;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (program::FindSetting(argv[i]) == nullptr) {
            std::fprintf(stderr, "неизвестная настройка прогона: %s\n", argv[i]);
            return 2;
        }
        changes.emplace_back(argv[i], argv[i + 1]);
    }
    std::vector<double> columnRate, packingThreshold;
    Targets targets;
    for (const Variant& variant : Variants(changes)) {
        for (const std::uint32_t seed : {1u, 2u}) {
            const std::string where = std::string(variant.name) + ", seed " + std::to_string(seed);
            double separable = 0;
            std::vector<FrontPoint> front = {FixedRate(variant, seed, 1, &separable)};
            for (int i = 1; i < kFrontRates; ++i) front.push_back(FixedRate(variant, seed, 0.1 * i));
            std::printf("%s, seed %u: колонна разделяет %.0f мл/ч в начале тела; фронт:", variant.name, seed, separable);
            for (const FrontPoint& point : front) {
                std::printf(" %.0f мл/ч %.1f мл %.2f ч;", point.rateMlH, point.cleanMl, point.hours);
            }
            std::printf("\n");
            const ProgramFigures figures = ProgramOn(variant, seed, program::BodyLaw::kColumnRate);
            PrintProgram("скорость колонны", figures, front, columnRate);
            targets.Judge(figures.clean, where + ": ёмкость «тело» чистая");
            targets.Judge(figures.cleanMl >= FrontAt(front, figures.hours), where + ": не ниже фронта за то же время");
            if (std::string_view(variant.name) == "default") {
                const FrontPoint law = LawOn(variant, seed);
                std::printf("  закон otbor с уставками по умолчанию: чистого тела %.1f мл за %.2f ч; программа — %.0f %% его "
                            "времени\n",
                            law.cleanMl, law.hours, figures.hours / law.hours * 100);
                targets.Judge(figures.cleanMl >= law.cleanMl && figures.hours <= 0.45 * law.hours,
                              where + ": не меньше тела закона за 45 % его времени");
            }
            PrintProgram("порог насадки у T0", ProgramOn(variant, seed, program::BodyLaw::kPackingThreshold), front,
                         packingThreshold);
        }
    }
    const auto mean = [](const std::vector<double>& gains) {
        double sum = 0;
        for (const double gain : gains) sum += gain;
        return gains.empty() ? 0 : sum / static_cast<double>(gains.size()) * 100;
    };
    std::printf("В среднем против фронта за то же время: скорость колонны %+.1f %%, порог насадки у T0 %+.1f %%\n",
                mean(columnRate), mean(packingThreshold));
    targets.Judge(mean(columnRate) >= 3, "в среднем на 3 % выше фронта");
    for (const std::string& missed : targets.missed) std::printf("Цель не достигнута: %s\n", missed.c_str());
    return targets.missed.empty() ? 0 : 1;
}
