/*
 * Checks that measured points, each an open time in ms, a total volume in ml and a number of
 * pulses, become a flow and a dead time, or a refusal with its reason. A single parameterised test
 * runs the rows of a case table through FitValve; the outcome is a variant, and the row decides
 * which alternative must be in it. Two plain tests check the arithmetic beside the fit: how far a
 * point lies from a given valve, and what one pulse delivers.
 */
#include "controller/valve_fit.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace otbor {
namespace {

// A row expects either a fit or a refusal. A non-null refusal decides it, and the flow, dead time
// and tolerances are then not looked at; forcible is not looked at for a fit.
struct FitCase {
    const char* name;
    // The volume is the total of all the pulses, so {600, 97.2, 200} means 97.2 / 200 = 0.486 ml
    // per pulse.
    std::vector<MeasuredPoint> points;
    // Passed to FitValve as insisting on the result. The rows show it passing a flow more than 10
    // times off the standard, but not a negative dead time or a flow outside the range a valve can
    // give.
    bool force = false;
    // A fit: the flow (ml/ms) and dead time (ms) it must find, within the tolerances.
    double flow = 0;
    // Where the fitted line reaches zero volume. Pulses of 0.2 ml at 150 ms and 0.5 ml at 600 ms
    // rise by 0.3 ml in 450 ms, so zero lies 300 ms before 150, at -150 ms, and the fit is
    // refused.
    double deadTime = 0;
    // Tight by default, leaving room only for floating-point error on points that lie exactly on a
    // line; the row with noise widens both tolerances.
    double flowTolerance = 1e-12;
    double deadTimeTolerance = 1e-6;
    // A refusal: a piece of its reason and whether insisting would pass it.
    const char* refusal = nullptr;
    // Compared for each refusal row, so leaving it false also claims that insisting would not
    // help.
    bool forcible = false;
};

// Per-pulse volumes of a valve of 0.0009 ml/ms with 60 ms dead time: 150 ms give
// 0.081 ml, 375 ms 0.2835 ml, 600 ms 0.486 ml.
const FitCase kCases[] = {
    {.name = "ThreeExactPointsAtTwoOpenTimes",
     .points = {{150, 81, 1000}, {600, 97.2, 200}, {150, 40.5, 500}},
     .flow = 0.0009,
     .deadTime = 60},
    {.name = "TheStandardValve",
     .points = {{150, 146, 1000}, {300, 146, 500}, {600, 146, 250}},
     .flow = 0.146 / 150,
     .deadTime = 0},
    {.name = "ThreePointsWithAFewPercentOfNoise",
     .points = {{150, 82.0, 1000}, {375, 85.5, 300}, {600, 96.5, 200}},
     .flow = 0.0009,
     .deadTime = 60,
     .flowTolerance = 0.00003,
     .deadTimeTolerance = 8},
    {.name = "TwoPoints",
     .points = {{150, 81, 1000}, {600, 97.2, 200}},
     .refusal = "не меньше трёх измерений, а дано 2"},
    {.name = "OneOpenTime",
     .points = {{150, 81, 1000}, {150, 40.5, 500}, {150, 8.1, 100}},
     .refusal = "при одном времени открытия (150 мс)"},
    {.name = "VolumeFallingWithTheOpenTime",
     .points = {{150, 100, 100}, {600, 50, 100}, {375, 75, 100}},
     .refusal = "объём не растёт"},
    {.name = "MoreThanTheValveIsOpenFor",  // 150 ms give 0.2 ml, 600 ms 0.5 ml
     .points = {{150, 200, 1000}, {600, 100, 200}, {375, 70, 200}},
     .refusal = "мёртвое время вышло отрицательным (-150 мс)"},
    {.name = "APointFarOffTheLine",  // the 375 ms point 40 % above the valve
     .points = {{150, 81, 1000}, {150, 81, 1000}, {600, 97.2, 200}, {600, 97.2, 200},
                {375, 119, 300}},
     .refusal = "измерение 375:119:300 отклоняется от прямой"},
    {.name = "APointFarBelowTheLine",  // the 150 ms point 40 % below the valve
     .points = {{375, 85.05, 300}, {375, 85.05, 300}, {600, 97.2, 200}, {600, 97.2, 200},
                {150, 48.6, 1000}},
     .refusal = "измерение 150:48.6:1000 отклоняется от прямой на -"},
    {.name = "APointBelowTheDeadTime",  // the rest lie on a line with 200 ms dead time
     .points = {{300, 100, 1000}, {300, 100, 1000}, {600, 400, 1000}, {600, 400, 1000},
                {100, 1, 1000}},
     .refusal = "при этом времени открытия клапан ещё ничего не отдаёт"},
    {.name = "LitresTypedForMillilitres",  // 0.0000009 ml/ms: less than any valve gives
     .points = {{150, 0.081, 1000}, {600, 0.0972, 200}, {150, 0.0405, 500}},
     .refusal = "вне того, что может дать клапан: от 0.000001 до 1 мл/мс: не литры ли"},
    {.name = "InsistingDoesNotPassLitres",
     .points = {{150, 0.081, 1000}, {600, 0.0972, 200}, {150, 0.0405, 500}},
     .force = true,
     .refusal = "не литры ли"},
    {.name = "AHundredthOfThePulsesTyped",
     .points = {{150, 81, 10}, {600, 97.2, 2}, {150, 40.5, 5}},
     .refusal = "больше чем в 10 раз",
     .forcible = true},
    {.name = "ATenthOfTheStandardIsStillAValve",
     .points = {{150, 14.6, 1000}, {600, 14.6, 250}, {300, 14.6, 500}},
     .flow = 0.0146 / 150,
     .deadTime = 0},
    {.name = "AFlowOfATwentiethOfTheStandardIsUnlikely",
     .points = {{150, 4.05, 1000}, {600, 4.86, 200}, {150, 2.025, 500}},
     .refusal = "больше чем в 10 раз",
     .forcible = true},
    {.name = "InsistingPassesAnUnlikelyFlow",
     .points = {{150, 4.05, 1000}, {600, 4.86, 200}, {150, 2.025, 500}},
     .force = true,
     .flow = 0.000045,
     .deadTime = 60},
    {.name = "InsistingDoesNotPassANegativeDeadTime",
     .points = {{150, 200, 1000}, {600, 100, 200}, {375, 70, 200}},
     .force = true,
     .refusal = "мёртвое время вышло отрицательным"},
    {.name = "AnOpenTimeBeyondAPeriodsLongest",
     .points = {{150, 81, 1000}, {800, 97.2, 200}, {150, 40.5, 500}},
     .refusal = "измерение 800:97.2:200: время открытия 800 мс вне 1…750 мс"},
    {.name = "ThePeriodsLongestOpenTimeIsAMeasurement",  // 750 ms give 0.621 ml
     .points = {{150, 81, 1000}, {750, 124.2, 200}, {150, 40.5, 500}},
     .flow = 0.0009,
     .deadTime = 60},
    {.name = "NoVolume",
     .points = {{150, 81, 1000}, {600, 0, 200}, {150, 40.5, 500}},
     .refusal = "объём 0 мл не больше нуля"},
    {.name = "AFlowBeyondAnyValve",  // 2 ml/ms: two litres a second
     .points = {{150, 300, 1}, {600, 1200, 1}, {375, 750, 1}},
     .force = true,
     .refusal = "расход 2 мл/мс вне того, что может дать клапан: от 0.000001 до 1 мл/мс"},
    {.name = "AFlowBelowAnyValve",  // 0.0000005 ml/ms
     .points = {{150, 0.075, 1000}, {600, 0.3, 1000}, {375, 0.1875, 1000}},
     .force = true,
     .refusal = "расход 5e-07 мл/мс вне того, что может дать клапан: от 0.000001 до 1 мл/мс"},
    {.name = "VolumesSoLargeTheFlowIsInfinite",
     .points = {{1, 1e-300, 1}, {750, 1.7e308, 1}, {2, 1e-300, 1}},
     .force = true,
     .refusal = "расход ∞ мл/мс вне того, что может дать клапан"},
    {.name = "VolumesSoLargeTheLineCannotBeFound",
     .points = {{1, 1.7e308, 1}, {750, 1.7e308, 1}, {2, 1.7e308, 1}},
     .force = true,
     .refusal = "по измерениям расход не вычисляется"},
    {.name = "MorePointsThanACalibrationKeeps",
     .points = std::vector<MeasuredPoint>(kMostPoints + 1, {150, 81, 1000}),
     .refusal = "не больше 100 измерений, а дано 101"},
    {.name = "AnInfiniteVolume",  // what a volume of 401 digits reads as
     .points = {{150, std::numeric_limits<double>::infinity(), 1}, {600, 97.2, 200}, {375, 85, 300}},
     .refusal = "измерение 150:∞:1: объём ∞ мл не измерить"},
    {.name = "TooManyPulses",
     .points = {{150, 81, 10001}, {600, 97.2, 200}, {150, 40.5, 500}},
     .refusal = "число импульсов 10001 вне 1…10000"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of FitCase;
// without it a failing row would be printed as raw bytes.
void PrintTo(const FitCase& c, std::ostream* out) { *out << c.name; }

class ValveFitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(ValveFitTest, FitsOrRefusesSayingWhy) {
    const FitCase& c = GetParam();
    // Kept in a variable because the get_if pointers below point into it.
    const auto outcome = FitValve(c.points, c.force);
    if (c.refusal != nullptr) {
        const auto* refusal = std::get_if<FitRefusal>(&outcome);
        // The message is built only on failure, when the variant holds the other alternative, so
        // std::get does not throw.
        ASSERT_NE(refusal, nullptr) << "fitted " << std::get<ValveFlow>(outcome).millilitresPerMs;
        // Looks for a piece of the reason, so a row fixes only what it spells out: one ending in a
        // minus checks the sign of the deviation, not its size.
        EXPECT_NE(refusal->reason.find(c.refusal), std::string::npos) << refusal->reason;
        EXPECT_EQ(refusal->forcible, c.forcible);
        return;
    }
    const auto* flow = std::get_if<ValveFlow>(&outcome);
    ASSERT_NE(flow, nullptr) << std::get<FitRefusal>(outcome).reason;
    EXPECT_NEAR(flow->millilitresPerMs, c.flow, c.flowTolerance);
    EXPECT_NEAR(flow->deadTimeMs, c.deadTime, c.deadTimeTolerance);
}

// The row names become test names, so they must be unique and made of letters and digits, without
// spaces or dashes.
INSTANTIATE_TEST_SUITE_P(PointSets, ValveFitTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A plain test despite the shared name: the table's tests run under PointSets/ValveFitTest, and
// this one does not use the fixture.
TEST(ValveFitTest, ADeviationIsTheShareOfTheFittedVolume) {
    const ValveFlow valve{0.001, 60};
    EXPECT_DOUBLE_EQ(PointDeviation(valve, {160, 110, 1000}), 0.1);  // 0.11 ml for 0.1
    // The valve gives 0.001 × (560 - 60) = 0.5 ml and the point 0.45 ml, so (0.45 - 0.5) / 0.5 =
    // -0.1: negative means below the line.
    EXPECT_DOUBLE_EQ(PointDeviation(valve, {560, 450, 1000}), -0.1);
}

TEST(ValveFlowTest, APulseNoLongerThanTheDeadTimeDeliversNothing) {
    const ValveFlow valve{0.001, 60};
    // The plain formula would give 0.001 × (0 - 60) = -0.06 ml here; the volume must stop at zero
    // instead.
    EXPECT_EQ(valve.VolumeOfPulse(0), 0);
    EXPECT_EQ(valve.VolumeOfPulse(60), 0);
    EXPECT_DOUBLE_EQ(valve.VolumeOfPulse(713), 0.653);
    // A default ValveFlow has the standard flow and no dead time. The comparison is exact, so the
    // flow must be computed as 0.146 / 150 first; regrouping the product could change the last
    // bit.
    EXPECT_EQ(ValveFlow{}.VolumeOfPulse(713), 713 * (0.146 / 150));
}

}  // namespace
}  // namespace otbor
