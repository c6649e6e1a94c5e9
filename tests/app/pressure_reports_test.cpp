#include "app/pressure_reports.h"

#include <gtest/gtest.h>

#include <limits>

namespace otbor {
namespace {

// A correction refused as beyond the limit says by how much, or that it cannot be
// computed at all (a threshold that is no number), never "nan".
TEST(PressureReportsTest, ACorrectionBeyondTheLimitSaysWhy) {
    const struct {
        double wouldShift;
        const char* why;
    } cases[] = {
        {-1.34, "поправка −1.34 °C больше допустимой ±1 °C"},
        {std::numeric_limits<double>::quiet_NaN(), "поправку не вычислить"},
    };
    for (const auto& c : cases) {
        ThresholdCorrection correction;
        correction.state = ThresholdCorrection::State::kBeyondLimit;
        correction.pressure = PressureReading{963.2, 1766671200};
        correction.reference = 1013.2;
        correction.wouldShift = c.wouldShift;
        OperatorProblems problems;
        ShowPressureCorrection(correction, problems);
        ASSERT_EQ(problems.Current().size(), 1u) << c.why;
        EXPECT_EQ(problems.Current().front().detail.toStdString(),
                  std::string("Порог насадки без поправки на давление: ") + c.why +
                      " (давление 963.2 гПа, при уставке — 1013.2 гПа).");
    }
}

// A pressure whose time is still to come is no fresh pressure, and the operator is told
// what is wrong: the clocks.
TEST(PressureReportsTest, APressureAheadOfTheClockIsNoFreshPressure) {
    ThresholdCorrection correction;
    correction.state = ThresholdCorrection::State::kAhead;
    correction.pressure = PressureReading{1003.2, 1766671200 + 3600};
    OperatorProblems problems;
    ShowPressureCorrection(correction, problems);
    ASSERT_EQ(problems.CurrentWithKinds().size(), 1u);
    EXPECT_EQ(problems.CurrentWithKinds().front().kind, ProblemKind::kPressureStale);
    EXPECT_EQ(problems.Current().front().detail.toStdString(),
              "Порог насадки без поправки на давление: давление от регистратора (1003.2 гПа) помечено временем "
              "больше чем на минуту впереди часов компьютера: такое время не может быть верным, проверьте часы "
              "регистратора и компьютера.");
    EXPECT_EQ(CorrectionReadoutOf(correction, 78).shown, "время давления неверно");
}

}  // namespace
}  // namespace otbor
