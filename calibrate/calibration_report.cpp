#include "calibrate/calibration_report.h"

#include <cmath>

#include "controller/text_forms.h"

namespace otbor {
namespace {

// The longest open time the law gives (at the bottom of the tolerance band) and the
// alarm volume of a fresh start: the figures an operator knows from the window.
constexpr int kExampleOpenMs = 713;
constexpr double kExampleAlarmMl = 500;
constexpr double kPeriodSeconds = 2.5;

// Hours and minutes: "1 ч 15 мин", "35 мин".
std::string DurationText(double seconds) {
    const long minutes = std::lround(seconds / 60);
    const std::string rest = std::to_string(minutes % 60) + " мин";
    return minutes < 60 ? rest : std::to_string(minutes / 60) + " ч " + rest;
}

// "+0.4 %", "-1.2 %", "0 %".
std::string SignedPercentText(double fraction) {
    const std::string text = RoundedText(fraction * 100, 1);
    return (text == "0" || text.starts_with('-') ? text : "+" + text) + " %";
}

// The alarm sounds on the first period whose volume reaches the alarm volume.
std::string AlarmText(const ValveFlow& flow) {
    const double periods = std::ceil(kExampleAlarmMl / flow.VolumeOfPulse(kExampleOpenMs));
    return DurationText(periods * kPeriodSeconds);
}

std::string PeriodVolumeText(const ValveFlow& flow) {
    return RoundedText(flow.VolumeOfPulse(kExampleOpenMs), 3) + " мл";
}

std::string PointLine(const ValveFlow& flow, const MeasuredPoint& point) {
    return "  " + std::to_string(point.openMs) + " мс × " + std::to_string(point.pulses) +
           " имп.: измерено " + NumberText(point.millilitres) + " мл, по расчёту " +
           RoundedText(flow.VolumeOfPulse(point.openMs) * point.pulses, 2) + " мл, отклонение " +
           SignedPercentText(PointDeviation(flow, point)) + "\n";
}

}  // namespace

std::string CalibrationReport(const Calibration& calibration) {
    const ValveFlow& flow = calibration.flow;
    std::string text = "Расход клапана: " + RoundedText(flow.millilitresPerMs, 7) + " мл/мс, " +
                       RoundedText(flow.millilitresPerMs / kStandardMillilitresPerMs, 3) +
                       " от стандартного (0.146 мл за 150 мс)\n";
    text += "Мёртвое время: " + RoundedText(flow.deadTimeMs, 1) +
            " мс (первые миллисекунды импульса клапан ещё не отдаёт)\n";
    if (!calibration.points.empty()) text += "Измерения:\n";
    for (const MeasuredPoint& point : calibration.points) text += PointLine(flow, point);
    const ValveFlow standard;
    text += "При открытии " + std::to_string(kExampleOpenMs) + " мс: " + PeriodVolumeText(flow) +
            " за период, сигнал на " + NumberText(kExampleAlarmMl) + " мл через " +
            AlarmText(flow) + " (по стандартному расходу " + PeriodVolumeText(standard) + " и " +
            AlarmText(standard) + ")\n";
    return text;
}

}  // namespace otbor
