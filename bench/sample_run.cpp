#include "bench/sample_run.h"

#include <algorithm>

#include "column/scenarios.h"
#include "controller/control_state.h"
#include "tests/support/fast_controller.h"

namespace otbor {
namespace {

constexpr double kPeriodSeconds = 2.5;
constexpr std::uint32_t kSeed = 20261222;
// How long the simulated column's normal charge lasts into its tails, h; a longer run
// gets a charge as many times larger.
constexpr double kHoursOfTheNormalCharge = 5.5;

struct Minute {
    static constexpr double of(double minutes) { return minutes * 60; }
};

void OperatorActions(ControlState& state, double seconds) {
    // True for exactly one period, so an action is not repeated: at(5) holds for 300 ≤ seconds <
    // 302.5, which is period 120 alone.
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
    if (at(27)) {
        // The spinner takes tenths: 781 stands for the 78.1 of the note.
        MoveSpinner(state, 2, 781);
        note("Порог насадки 78.1");
    }
    if (at(32)) note("Пропала вода на дефлегматоре\r\nоткрыл кран");
    if (at(42)) MoveSpinner(state, 0, 50);
    if (at(50)) note("Датчик снова пишет");
}

}  // namespace

std::string SampleRunLog(double hours, const std::filesystem::path& scratch) {
    testing::FastController controller(scratch / "temp.txt");
    column::ColumnSetup setup = column::FindScenario("cooling-failure")->column;
    // At minute 30, where the operator's notes meet it.
    setup.coolingFailure = column::CoolingFailure{std::chrono::minutes(30), std::chrono::minutes(3)};
    setup.charge.litres *= std::max(1.0, hours / kHoursOfTheNormalCharge);
    column::ColumnModel column(setup, kSeed);
    const auto periods = static_cast<long long>(hours * 3600 / kPeriodSeconds);
    for (long long i = 0; i < periods; ++i) {
        const double seconds = static_cast<double>(i) * kPeriodSeconds;
        OperatorActions(controller.State(), seconds);
        // The logger is silent from minute 48 to minute 49.
        controller.Period(column, seconds >= Minute::of(48) && seconds < Minute::of(49));
    }
    controller.Close();
    return controller.Log();
}

}  // namespace otbor
