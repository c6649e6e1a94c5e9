// The take-off judged on the simulated column's normal run: the controller's law at its
// default setpoints against fixed take-off rates of 0.5, 0.8, 1.0 and 1.5 times what the
// column separates at the charge's strength, each by the clean body it collects, the
// congeners smeared into that body, the heads and tails, and the hours to the end of the
// body; and how many times faster than real time each whole run went on one core.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "column/run_summary.h"
#include "column/scenarios.h"
#include "tests/support/closed_loop_run.h"
#include "tests/support/scratch_directory.h"

namespace {

using namespace otbor;
using column::ModelTime;
using std::chrono::minutes;

constexpr std::uint32_t kSeed = 1;
constexpr ModelTime kPeriod = std::chrono::milliseconds(2500);
constexpr ModelTime kLimit = std::chrono::hours(12);
constexpr double kLawWithinShare = 0.05;

struct Row {
    std::string name;
    column::ColumnTruth truth;
    double shareOfAlcohol;
    double wallSeconds;
};

// The table counts letters, UTF-8 bytes.
std::size_t Letters(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}
std::string Blanks(const std::string& text, std::size_t width) {
    return std::string(width > Letters(text) ? width - Letters(text) : 0, ' ');
}

double Hours(ModelTime time) { return std::chrono::duration<double, std::ratio<3600>>(time).count(); }

double WallSeconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// What the column separates at the charge's strength: the model's figure as the still
// first boils.
double SeparableAtTheCharge(const column::ColumnSetup& setup) {
    column::ColumnModel model(setup, kSeed);
    while (model.Truth().phase == column::Phase::kWarmUp) model.AdvanceTo(model.Now() + std::chrono::seconds(1));
    return model.Truth().separableMlPerHour;
}

// A fixed rate from the start: every period one opening of the model's valve long enough
// for that rate (longer than the controller's 750 ms where the rate needs it), until the
// tails have lasted half an hour.
Row FixedRate(const column::ColumnSetup& setup, double mlPerHour, const std::string& name) {
    const auto start = std::chrono::steady_clock::now();
    column::ColumnModel model(setup, kSeed);
    const double openMs = mlPerHour * Hours(kPeriod) / setup.valve.millilitresPerMs + setup.valve.deadTimeMs;
    const auto open = std::chrono::duration_cast<ModelTime>(std::chrono::duration<double, std::milli>(openMs));
    std::optional<ModelTime> tails;
    while (model.Now() < kLimit && (!tails || model.Now() - *tails < minutes(30))) {
        const ModelTime period = model.Now();
        model.SetValve(true, period);
        model.AdvanceTo(period + open);
        model.SetValve(false, model.Now());
        model.AdvanceTo(period + kPeriod);
        if (!tails && model.Truth().phase == column::Phase::kTails) tails = model.Now();
    }
    return {name, model.Truth(), column::ShareOfChargedAlcohol(model, model.Truth().collected.body), WallSeconds(start)};
}

Row Law(const column::ColumnSetup& setup) {
    const testing::ScratchDirectory scratch;
    const auto start = std::chrono::steady_clock::now();
    const testing::ClosedLoopRun run = testing::RunColumnThroughTheTails(setup, kSeed, scratch.Path());
    const column::ColumnModel charged(setup, kSeed);  // for the charge's alcohol
    return {"закон otbor", run.truth, column::ShareOfChargedAlcohol(charged, run.truth.collected.body),
            WallSeconds(start)};
}

void PrintRow(const Row& row) {
    const column::Fractions& f = row.truth.collected;
    const double bodyHours = row.truth.bodyEndedAt ? Hours(*row.truth.bodyEndedAt) : 0;
    const bool body = f.body.Moles() > 0;
    std::printf("%s%s%10.1f%8.1f %%%10.2f%10.2f%10.1f%10.1f%10.2f%10.0f\n", row.name.c_str(), Blanks(row.name, 16).c_str(),
                f.body.Millilitres(),
                row.shareOfAlcohol * 100, body ? f.body.HeadsMgPerLitre() : 0.0, body ? f.body.TailsMgPerLitre() : 0.0,
                f.heads.Millilitres(), f.tails.Millilitres(), bodyHours,
                std::chrono::duration<double>(row.truth.time).count() / row.wallSeconds);
}

}  // namespace

int main() {
    const column::ColumnSetup setup = column::FindScenario("normal")->column;
    const double separable = SeparableAtTheCharge(setup);
    const column::PurityLimits& limits = setup.purity;
    std::printf("Отбор на имитации колонны, сценарий normal, seed %u: %d ступеней, %.0f Вт; колонна разделяет "
                "%.0f мл/ч при крепости загрузки\n",
                kSeed, setup.stages, setup.heatingWatts, separable);
    std::printf("Чистое тело: крепость не ниже %.1f %%, головных и хвостовых меньше %.0f и %.0f мг/л б. с.\n",
                limits.strength * 100, limits.headsMgPerLitre, limits.tailsMgPerLitre);
    std::string header = "отбор" + Blanks("отбор", 16);
    for (const std::string title : {"тело, мл", "спирта", "гол. мг/л", "хв. мг/л", "головы", "хвосты", "часов", "быстрее"}) {
        header += Blanks(title, 10) + title;
    }
    std::printf("%s\n", header.c_str());

    std::vector<Row> rows;
    rows.push_back(Law(setup));
    for (const double times : {0.5, 0.8, 1.0, 1.5}) {
        char name[32];
        std::snprintf(name, sizeof name, "%.1f× %.0f мл/ч", times, times * separable);
        rows.push_back(FixedRate(setup, times * separable, name));
    }
    for (const Row& row : rows) PrintRow(row);

    const auto best = std::max_element(rows.begin() + 1, rows.end(), [](const Row& a, const Row& b) {
        return a.truth.collected.body.Millilitres() < b.truth.collected.body.Millilitres();
    });
    const double law = rows.front().truth.collected.body.Millilitres();
    const double bestBody = best->truth.collected.body.Millilitres();
    const double shortfall = bestBody > 0 ? (bestBody - law) / bestBody : 0;
    const char* verdict = shortfall <= 0 ? "закон не хуже" : shortfall <= kLawWithinShare ? "в пределах 5 %" : "за пределами 5 %, см. README";
    std::printf("Закон против лучшего постоянного отбора (%s): чистого тела %s на %.1f %% — %s\n", best->name.c_str(),
                shortfall > 0 ? "меньше" : "больше", std::abs(shortfall) * 100, verdict);

    std::vector<double> speedUps;
    for (const Row& row : rows) speedUps.push_back(std::chrono::duration<double>(row.truth.time).count() / row.wallSeconds);
    std::sort(speedUps.begin() + 1, speedUps.end());
    std::printf("Весь прогон быстрее настоящего времени (одно ядро): закон с журналом и файлом датчиков в %.0f раз, "
                "одна модель — медиана %.0f раз (нужно не меньше 2000)\n",
                speedUps.front(), (speedUps[2] + speedUps[3]) / 2);
    return 0;
}
