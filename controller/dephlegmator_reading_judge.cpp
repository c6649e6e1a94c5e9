#include "controller/dephlegmator_reading_judge.h"

#include <cmath>
#include <utility>

#include "controller/decimal_comma.h"
#include "controller/ds18b20_range.h"
#include "controller/evaluate_cycle.h"
#include "controller/read_lenient.h"
#include "controller/text_forms.h"

namespace otbor {
namespace {


double Seconds(DephlegmatorReadingJudge::Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

}  // namespace

std::optional<DephlegmatorReading> DephlegmatorReadingJudge::Judge(std::string_view field,
                                                                   Clock::time_point at,
                                                                   const std::string& threshold) {
    const std::optional<double> celsius = Trusted(field);
    if (!celsius) return std::nullopt;
    recent_.push_back({at, *celsius});
    while (at - recent_.front().at > kRiseOver) recent_.pop_front();

    const double limit = LenientNumber(threshold);
    DephlegmatorReading reading{NumberText(*celsius), threshold, *celsius - limit > 0, {}};
    const bool twiceAbove = std::exchange(lastAbove_, reading.aboveThreshold) && reading.aboveThreshold;
    const std::optional<double> rise = RisePerMinute();
    if (twiceAbove) {
        reading.finding = "температура дефлегматора " + reading.average + " °C выше порога " +
                          threshold + " °C два показания подряд";
    } else if (rise && *rise > limit_.celsiusPerMinute && limit - *celsius < limit_.withinCelsius) {
        reading.finding = "температура дефлегматора растёт на " + RoundedText(*rise, 1) +
                          " °C в минуту (предел " + NumberText(limit_.celsiusPerMinute) +
                          " °C в минуту) и уже " + reading.average + " °C при пороге " + threshold + " °C";
    } else {
        return std::nullopt;
    }
    return reading;
}

std::optional<double> DephlegmatorReadingJudge::Trusted(std::string_view field) {
    if (DecimalCommaMeaning(field)) return std::nullopt;
    const double celsius = ReadLenient(field).value;
    if (!std::isfinite(celsius)) return std::nullopt;
    if (celsius <= kValidReadingAbove) {
        lastJudgedMilliCelsius_.reset();
        return std::nullopt;
    }
    const double milliCelsius = std::round(celsius * 1000);
    if (milliCelsius > kHighestMilliCelsius) return std::nullopt;
    const int whole = static_cast<int>(milliCelsius);
    if (MayBePowerOnValue(whole, lastJudgedMilliCelsius_)) return std::nullopt;
    lastJudgedMilliCelsius_ = whole;
    return celsius;
}

// The least-squares slope of the recent readings against their times, °C a minute.
std::optional<double> DephlegmatorReadingJudge::RisePerMinute() const {
    if (recent_.back().at - recent_.front().at < kRiseJudgedFrom) return std::nullopt;
    const Clock::time_point origin = recent_.front().at;
    double meanTime = 0;
    double meanCelsius = 0;
    for (const Sample& sample : recent_) {
        meanTime += Seconds(sample.at - origin);
        meanCelsius += sample.celsius;
    }
    const auto count = static_cast<double>(recent_.size());
    meanTime /= count;
    meanCelsius /= count;
    double covariance = 0;
    double variance = 0;
    for (const Sample& sample : recent_) {
        const double time = Seconds(sample.at - origin) - meanTime;
        covariance += time * (sample.celsius - meanCelsius);
        variance += time * time;
    }
    return covariance / variance * 60;
}

}  // namespace otbor
