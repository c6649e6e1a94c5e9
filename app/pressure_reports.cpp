#include "app/pressure_reports.h"

#include <charconv>
#include <cmath>

namespace otbor {
namespace {

constexpr double kLoggedStep = 0.05;  // °C

std::string Fixed(double value, int decimals) {
    char text[64];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return std::string(text, result.ptr);
}

std::string Signed(double value, int decimals) {
    return (value >= 0 ? "+" : "−") + Fixed(std::fabs(value), decimals);
}

std::string PressureText(const ThresholdCorrection& correction) {
    return correction.pressure ? Fixed(correction.pressure->hectopascals, 1) + " гПа" : "нет";
}

// Why the threshold is not corrected, as the end of a sentence.
std::string Refusal(const ThresholdCorrection& correction) {
    using State = ThresholdCorrection::State;
    switch (correction.state) {
    case State::kStale: return "давление от регистратора устарело (последнее — " +
                               PressureText(correction) + "): регистратор или барометр не работает";
    case State::kAhead:
        return "давление от регистратора (" + PressureText(correction) +
               ") помечено временем больше чем на минуту впереди часов компьютера: такое время не может быть "
               "верным, проверьте часы регистратора и компьютера";
    case State::kImplausible:
        return "давление " + PressureText(correction) + " вне 800…1100 гПа: барометр неисправен";
    case State::kBeyondLimit:
        return (std::isfinite(correction.wouldShift)
                    ? "поправка " + Signed(correction.wouldShift, 2) + " °C больше допустимой ±1 °C"
                    : std::string("поправку не вычислить")) +
               " (давление " + PressureText(correction) + ", при уставке — " +
               Fixed(correction.reference.value_or(0), 1) + " гПа)";
    case State::kJumping:
        return "давление меняется больше чем на 3 гПа за минуту (сейчас " + PressureText(correction) +
               "): так погода не меняется, проверьте барометр";
    case State::kNoBarometer:
    case State::kApplied:
        break;
    }
    return "";
}

std::string UncorrectedDetail(const ThresholdCorrection& correction) {
    return "Порог насадки без поправки на давление: " + Refusal(correction) + ".";
}

}  // namespace

void ShowPressureCorrection(const ThresholdCorrection& correction, OperatorProblems& problems) {
    using State = ThresholdCorrection::State;
    const bool refused = correction.state == State::kBeyondLimit || correction.state == State::kJumping;
    const bool stale = correction.state == State::kStale || correction.state == State::kAhead ||
                       correction.state == State::kImplausible;
    const std::string detail = UncorrectedDetail(correction);
    if (refused) {
        problems.Set(ProblemKind::kPressureRefused, QStringLiteral("Поправка на давление отменена"),
                     QString::fromStdString(detail));
    } else {
        problems.Clear(ProblemKind::kPressureRefused);
    }
    if (stale) {
        problems.Set(ProblemKind::kPressureStale, QStringLiteral("Нет свежего давления"),
                     QString::fromStdString(detail));
    } else {
        problems.Clear(ProblemKind::kPressureStale);
    }
}

std::string CorrectionEventText(const ThresholdCorrection& correction, double threshold) {
    const std::string corrected = Fixed(threshold + correction.shift, 2) + " °C — ";
    if (correction.state != ThresholdCorrection::State::kApplied) {
        return corrected + "порог насадки без поправки: " + Refusal(correction);
    }
    return corrected + "порог насадки " + Fixed(threshold, 1) + " °C с поправкой " +
           Signed(correction.shift, 2) + " °C на давление " + PressureText(correction) +
           " (при уставке — " + Fixed(correction.reference.value_or(0), 1) + " гПа)";
}

CorrectionReadout CorrectionReadoutOf(const ThresholdCorrection& correction, double threshold) {
    using State = ThresholdCorrection::State;
    switch (correction.state) {
    case State::kNoBarometer:
        return {"без барометра", "Барометра нет: порог насадки без поправки на давление."};
    case State::kApplied:
        return {PressureText(correction) + ", порог " + Fixed(threshold + correction.shift, 2) + " °C",
                "Закон сравнивает насадку с порогом " + CorrectionEventText(correction, threshold) + "."};
    case State::kStale:
        return {"давление устарело", UncorrectedDetail(correction)};
    case State::kAhead:
        return {"время давления неверно", UncorrectedDetail(correction)};
    case State::kImplausible:
    case State::kBeyondLimit:
    case State::kJumping:
        break;
    }
    return {PressureText(correction) + ", без поправки", UncorrectedDetail(correction)};
}

bool CorrectionWorthLogging(const ThresholdCorrection& now, const ThresholdCorrection& logged) {
    return std::fabs(now.shift - logged.shift) >= kLoggedStep;
}

}  // namespace otbor
