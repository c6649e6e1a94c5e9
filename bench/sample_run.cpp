#include "bench/sample_run.h"

#include <cmath>
#include <numbers>
#include <random>

#include "controller/control_state.h"
#include "tests/report/simulated_column.h"

namespace otbor {
namespace {

constexpr double kPeriodSeconds = 2.5;
constexpr double kLagSeconds = 150;        // how slowly the packing follows the take-off
constexpr double kTakeOffWarming = 0.45;   // °C from no take-off to the longest opening
constexpr double kDriftPeriodHours = 4;

struct Minute {
    static constexpr double of(double minutes) { return minutes * 60; }
};

// What the column does without the controller: the packing's resting temperature
// slowly rises and falls as the composition changes.
double RestingPacking(double seconds) {
    return 77.75 + 0.2 * std::sin(2 * std::numbers::pi * seconds / (kDriftPeriodHours * 3600));
}

double Dephlegmator(double seconds) {
    // The cooling water fails at minute 35 and comes back at minute 38.
    const double warm = seconds > Minute::of(35) && seconds < Minute::of(38) ? 17.5 : 0;
    return 62 + warm;
}

void OperatorActions(ControlState& state, double seconds) {
    const auto at = [seconds](double minutes) {
        return seconds >= Minute::of(minutes) && seconds < Minute::of(minutes) + kPeriodSeconds;
    };
    const auto note = [&state](const char* text) {
        state.Text = text;
        state.Ch = true;
    };
    if (at(5)) note("Колонна на режиме, начат отбор");
    if (at(20)) {
        MoveSpinner(state, 0, 100);
        note("Цикл 10 периодов");
    }
    if (at(30)) {
        MoveSpinner(state, 2, 781);
        note("Порог насадки 78.1");
    }
    if (at(36)) note("Пропала вода на дефлегматоре\r\nоткрыл кран");
    if (at(42)) MoveSpinner(state, 0, 50);
    if (at(50)) note("Датчик снова пишет");
}

}  // namespace

std::string SampleRunLog(double hours, const std::filesystem::path& scratch) {
    testing::SimulatedColumn column(scratch / "temp.txt");
    std::mt19937 random(20261222);
    std::normal_distribution<double> noise(0, 0.015);
    double packing = 77.6;
    const auto periods = static_cast<long long>(hours * 3600 / kPeriodSeconds);
    for (long long i = 0; i < periods; ++i) {
        const double seconds = static_cast<double>(i) * kPeriodSeconds;
        OperatorActions(column.State(), seconds);
        const double settled = RestingPacking(seconds) + kTakeOffWarming * column.OpenTime() / 750;
        packing += (settled - packing) * kPeriodSeconds / kLagSeconds;
        // The logger is silent from minute 48 to minute 49.
        const bool silent = seconds >= Minute::of(48) && seconds < Minute::of(49);
        if (silent)
            column.Period(0, 0);
        else
            column.Period(Dephlegmator(seconds) + noise(random), packing + noise(random));
    }
    column.Close();
    return column.Log();
}

}  // namespace otbor
