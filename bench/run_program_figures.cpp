// The run program on the simulated column, through otbor-sim's closed loop (fake clock,
// the model valve's own flow as a calibration gives it): for every variant of the column
// and two seeds, the body's jar as a blend, its clean portions and the hours to the end of
// «Тело», placed on the fixed-rate front of the same column (the same stabilisation and
// heads, then a fixed body rate) at equal time and at equal body, and against the
// controller's law at its defaults and the program with the law of the packing threshold
// at T0 as its body's law. The targets: on every variant the body's jar clean and the
// program at or above the front at equal time, on average 3 % above it, and on the default
// column at least the law's clean body in at most 45 % of its hours.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "column/run_summary.h"
#include "column/variants.h"
#include "sim/closed_loop.h"
#include "sim/fixed_rate_front.h"
#include "sim/program_take_off.h"

namespace {

using namespace otbor;
using sim::Hours;

constexpr std::uint32_t kSeeds[] = {1, 2};
constexpr double kLeastGainPercent = 3;
constexpr double kMostShareOfTheLawsHours = 0.45;

// The settings for a column: the manual's demo settings for the small charges
// (docs/ru/run-program.md, «Настройки прогона»), the defaults for 30 l, each with `changes` (pairs of a setting's name and value) made.
program::ProgramSettings SettingsFor(const column::ColumnSetup& setup,
                                     const std::vector<std::pair<std::string, std::string>>& changes) {
    program::ProgramSettings settings = sim::SettingsForTheColumn(setup);
    for (const auto& [name, value] : changes) program::SetFromText(settings, *program::FindSetting(name), value);
    return settings;
}

// One take-off's figures: the body's jar (none without one), the clean body, its hours,
// and its place on the front.
struct Figures {
    std::optional<column::Jar> body;
    bool bodyClean = false;
    double cleanMl = 0;
    double hours = 0;
    sim::FrontPlace place;
    std::string told;  // why the program ended without a body, where it did
};

Figures FiguresOf(const sim::ClosedLoopRun& run, const column::ColumnSetup& setup, const sim::Front& front) {
    Figures figures;
    for (const column::Jar& jar : run.truth.jars) {
        if (jar.name == "тело") figures.body = jar;
    }
    figures.bodyClean = figures.body && setup.purity.Clean(figures.body->blend);
    figures.cleanMl = run.cleanBody.Millilitres();
    figures.hours = run.bodyEnd ? Hours(*run.bodyEnd) : 0;
    figures.place = sim::PlaceOnFront(front, figures.cleanMl, figures.hours);
    return figures;
}

Figures ProgramOn(const column::ColumnSetup& setup, std::uint32_t seed, const sim::ControllerSetup& controller,
                  program::BodyLaw law, const sim::Front& front) {
    program::ProgramSettings settings = controller.settings.program;
    settings.bodyLaw = law;
    sim::RunProgramTakeOff program(settings, controller.flow);
    Figures figures = FiguresOf(sim::RunClosedLoop(setup, seed, controller, &program), setup, front);
    if (!figures.body) {
        for (const program::Told& told : program.AllTold()) {
            if (told.kind == program::Told::Kind::kStageStarted) figures.told = told.text;
        }
    }
    return figures;
}

std::string PlaceText(const Figures& figures) {
    std::string text;
    if (figures.place.mlOver) {
        const double front = figures.cleanMl - *figures.place.mlOver;
        text += column::Formatted("фронт за то же время %.1f мл (%+.1f мл, %+.1f %%)", front, *figures.place.mlOver,
                                  front > 0 ? *figures.place.mlOver / front * 100 : 0.0);
    } else {
        text += "за то же время фронт не сравнить";
    }
    text += figures.place.hoursSooner ? column::Formatted(", столько же тела на %.2f ч %s", std::abs(*figures.place.hoursSooner),
                                                          *figures.place.hoursSooner >= 0 ? "раньше" : "позже")
                                      : std::string(", столько же тела фронт не собирает");
    return text;
}

void Print(const char* name, const Figures& figures) {
    std::printf("  %s: ", name);
    if (figures.body) {
        const column::Composition& jar = figures.body->blend;
        std::printf("ёмкость «тело» %.1f мл, %.2f %%, метанол %.1f, ацетальдегид %.1f, этилацетат %.1f, изоамилол %.1f мг/л, %s; ",
                    jar.Millilitres(), jar.Strength() * 100, jar.MgPerLitre(column::Congener::kMethanol),
                    jar.MgPerLitre(column::Congener::kAcetaldehyde), jar.MgPerLitre(column::Congener::kEthylAcetate),
                    jar.MgPerLitre(column::Congener::kIsoamylAlcohol), figures.bodyClean ? "чистая" : "НЕ чистая");
    } else {
        std::printf("ёмкости «тело» нет (%s); ", figures.told.c_str());
    }
    std::printf("чистых порций %.1f мл за %.2f ч; %s\n", figures.cleanMl, figures.hours, PlaceText(figures).c_str());
}

struct Targets {
    std::vector<std::string> missed;
    void Judge(bool met, const std::string& what) {
        if (!met) missed.push_back(what);
    }
};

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
    std::vector<double> gains;
    Targets targets;
    for (const column::Variant& variant : column::Variants()) {
        column::ColumnSetup setup;
        variant.apply(setup);
        sim::ControllerSetup controller;
        controller.flow = {column::kModelValve.millilitresPerMs, column::kModelValve.deadTimeMs};
        controller.barometer = true;  // as otbor-sim --closed-loop --program reads the column's pressure
        controller.settings.program = SettingsFor(setup, changes);
        // The front goes by the column's truth, the same for every seed.
        const sim::Front front = sim::FixedRateFront(setup, kSeeds[0], controller);
        std::printf("%s: колонна разделяет %.0f мл/ч в начале тела; фронт:", variant.name, front.separableMlPerHour);
        for (const sim::FrontPoint& point : front.points) {
            std::printf(" %.0f мл/ч %.1f мл %.2f ч%s;", point.mlPerHour, point.cleanBodyMl,
                        point.bodyEnd ? Hours(*point.bodyEnd) : 0.0, point.bodyClean ? "" : " (банка не чистая)");
        }
        std::printf("\n");
        for (const std::uint32_t seed : kSeeds) {
            const std::string where = std::string(variant.name) + ", seed " + std::to_string(seed);
            std::printf(" seed %u\n", seed);
            const Figures figures = ProgramOn(setup, seed, controller, program::BodyLaw::kColumnRate, front);
            Print("скорость колонны", figures);
            targets.Judge(!figures.body || figures.bodyClean, where + ": ёмкость «тело» чистая");
            if (figures.place.mlOver) {
                const double atFront = figures.cleanMl - *figures.place.mlOver;
                targets.Judge(*figures.place.mlOver >= 0, where + ": не ниже фронта за то же время");
                if (atFront > 0) gains.push_back(*figures.place.mlOver / atFront * 100);
            } else if (!front.points.empty()) {
                targets.Judge(false, where + ": не ниже фронта за то же время (не сравнить)");
            }
            const Figures law = FiguresOf(sim::RunClosedLoop(setup, seed, controller, nullptr), setup, front);
            Print("закон otbor с уставками по умолчанию", law);
            if (std::string_view(variant.name) == "default") {
                std::printf("  программа: %.0f %% времени закона\n", law.hours > 0 ? figures.hours / law.hours * 100 : 0.0);
                targets.Judge(figures.cleanMl >= law.cleanMl && figures.hours <= kMostShareOfTheLawsHours * law.hours,
                              where + ": не меньше тела закона за 45 % его времени");
            }
            Print("порог насадки у T0", ProgramOn(setup, seed, controller, program::BodyLaw::kPackingThreshold, front));
        }
    }
    double mean = 0;
    for (const double gain : gains) mean += gain / static_cast<double>(gains.size());
    std::printf("В среднем против фронта за то же время (где он есть): скорость колонны %+.1f %%\n", mean);
    targets.Judge(mean >= kLeastGainPercent, "в среднем на 3 % выше фронта");
    for (const std::string& missed : targets.missed) std::printf("Цель не достигнута: %s\n", missed.c_str());
    return targets.missed.empty() ? 0 : 1;
}
