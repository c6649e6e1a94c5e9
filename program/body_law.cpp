#include "program/body_law.h"

#include <algorithm>
#include <cmath>

#include "controller/pressure_correction.h"
#include "program/run_program.h"

namespace otbor::program {
namespace {

using Phase = BodyState::Phase;

// The column's own rate: searched for from a low rate, raised a step at a time until
// the packing leaves its own temperature T0 (taken at the end of the stabilisation),
// then a share of the rate found. From then on the rate follows the column, a step at a
// time: lowered while the packing is above the search's rise (the still's liquid, and
// so what the column can separate, thins out), raised again while it is below; where
// switched on, it is lowered as the still's temperature rises too. A guard stops the
// take-off while the packing is too far above T0, lowering the rate each time it goes on.
// The packing is followed by its smoothed cycle averages (a cycle's few readings a step
// of 1/16 °C apart are too coarse for rises of hundredths), and every temperature is
// compared corrected for the pressure.
class ColumnRateLaw : public BodyLawRule {
public:
    void Begin(Context& context) const override {
        context.record.body = BodyState{Phase::kSearching, context.settings.probeStartMlH, 0, 1, 0, 1};
    }

    void AtPeriod(Context& context, double) const override { context.record.body.phaseSeconds += kPeriodSeconds; }

    void AtBoundary(Context& context) const override {
        BodyState& body = context.record.body;
        const ProgramSettings& settings = context.settings;
        if (context.memory.stillC && settings.taperByStill) {
            body.stillShare = std::min(body.stillShare, StillShare(settings, *context.memory.stillC));
        }
        if (!context.memory.smoothedPackingC || !context.record.t0C) return;
        const double rise = *context.memory.smoothedPackingC - *context.record.t0C;
        switch (body.phase) {
            case Phase::kSearching: Search(context, rise); break;
            case Phase::kTaking:
                if (rise >= settings.stopRiseC) {
                    Enter(body, Phase::kStopped);
                } else {
                    Follow(context, rise);
                }
                break;
            case Phase::kStopped:
                if (rise <= settings.resumeRiseC) {
                    body.factor *= 1 - settings.decrementPercent / 100;
                    Enter(body, Phase::kTaking);
                }
                break;
        }
    }

    double OpenTime(const Context& context, double) const override {
        const BodyState& body = context.record.body;
        switch (body.phase) {
            case Phase::kSearching: return context.OpenTimeFor(body.searchMlH);
            case Phase::kTaking: return context.OpenTimeFor(RateNow(body));
            case Phase::kStopped: return 0;
        }
        return 0;
    }

    std::optional<double> ShareOfStartRate(const Context& context) const override {
        const BodyState& body = context.record.body;
        if (body.phase == Phase::kSearching || body.startMlH <= 0) return std::nullopt;
        return body.factor * body.stillShare;
    }

    std::string Progress(const Context& context) const override {
        const BodyState& body = context.record.body;
        switch (body.phase) {
            case Phase::kSearching: return "поиск скорости: " + Shown(body.searchMlH, 0) + " мл/ч";
            case Phase::kTaking: return Shown(RateNow(body), 0) + " мл/ч";
            case Phase::kStopped: return "стоп " + DurationText(body.phaseSeconds);
        }
        return "";
    }

private:
    static double RateNow(const BodyState& body) { return body.startMlH * body.factor * body.stillShare; }

    static void Enter(BodyState& body, Phase phase) {
        body.phase = phase;
        body.phaseSeconds = 0;
    }

    // Once a step, the rate follows the column: lowered while the packing is above the
    // search's rise, raised (never past the rate the search found) while it is below.
    static void Follow(Context& context, double rise) {
        BodyState& body = context.record.body;
        const ProgramSettings& settings = context.settings;
        if (body.phaseSeconds < settings.probeStepMinutes * 60) return;
        body.phaseSeconds = 0;
        if (rise > settings.probeRiseC) {
            body.factor *= 1 - settings.decrementPercent / 100;
        } else {
            const double most = body.startMlH > 0 ? body.searchMlH / body.startMlH : 1;
            body.factor = std::min(most, body.factor * (1 + settings.probeStepPercent / 100 * (1 - rise / settings.probeRiseC)));
        }
    }

    // The rate is raised until the packing shows the column can take no more, or the valve
    // gives no more and the column has taken that for a whole step. The step is twice the
    // set one while the packing has not moved, and shrinks as it nears the rise that ends
    // the search: a strong column is not searched slowly, a loaded one not overshot.
    static void Search(Context& context, double rise) {
        BodyState& body = context.record.body;
        const ProgramSettings& settings = context.settings;
        if (rise >= settings.probeRiseC) {
            body.startMlH = body.searchMlH * settings.bodyRatePercent / 100;
            Enter(body, Phase::kTaking);
            return;
        }
        if (body.phaseSeconds < settings.probeStepMinutes * 60) return;
        const double most = context.MostMlPerHour();
        if (body.searchMlH >= most) {
            body.startMlH = most;
            Enter(body, Phase::kTaking);
            return;
        }
        const double step = settings.probeStepPercent / 100 * 2 * std::clamp(1 - rise / settings.probeRiseC, 0.0, 1.0);
        body.searchMlH = std::min(body.searchMlH * (1 + step), most);
        body.phaseSeconds = 0;
    }
};

// otbor's own law of the packing threshold and tolerance, with the threshold at the
// column's own temperature: the program only asks for that threshold and follows what
// the law takes off.
class PackingThresholdLaw : public BodyLawRule {
public:
    // The rate of the last ten minutes stands for the law's rate.
    static constexpr double kRateWindowSeconds = 600;

    void Begin(Context& context) const override {
        context.record.body = BodyState{};
        context.memory.delivered.clear();
        if (!context.record.t0C) return;
        const double t0 = *context.record.t0C;
        const double atPressureNow = context.memory.hPa ? t0 + BoilingPointShift(t0, kStandardHpa, *context.memory.hPa) : t0;
        context.told.push_back({Told::Kind::kPackingThreshold, Stage::kBody,
                                "порог насадки — собственная температура колонны T0", atPressureNow});
    }

    void AtPeriod(Context& context, double deliveredMl) const override {
        auto& delivered = context.memory.delivered;
        delivered.emplace_back(context.record.stageSeconds, deliveredMl);
        while (delivered.front().first <= context.record.stageSeconds - kRateWindowSeconds) delivered.pop_front();
    }

    void AtBoundary(Context& context) const override {
        BodyState& body = context.record.body;
        if (body.startMlH <= 0 && context.memory.delivered.size() * kPeriodSeconds >= kRateWindowSeconds) {
            body.startMlH = WindowRate(context);
        }
    }

    double OpenTime(const Context&, double lawOpenMs) const override { return lawOpenMs; }

    std::optional<double> ShareOfStartRate(const Context& context) const override {
        const double start = context.record.body.startMlH;
        if (start <= 0) return std::nullopt;
        return WindowRate(context) / start;
    }

    std::string Progress(const Context& context) const override {
        return "по порогу: " + Shown(WindowRate(context), 0) + " мл/ч";
    }

private:
    static double WindowRate(const Context& context) {
        const auto& delivered = context.memory.delivered;
        if (delivered.empty()) return 0;
        double ml = 0;
        for (const auto& [seconds, each] : delivered) ml += each;
        return ml / (static_cast<double>(delivered.size()) * kPeriodSeconds) * 3600;
    }
};

}  // namespace

double StillShare(const ProgramSettings& settings, double stillC) {
    const double least = settings.taperPercent / 100;
    if (stillC <= settings.taperFromC) return 1;
    if (stillC >= settings.taperToC) return least;
    const double along = (stillC - settings.taperFromC) / (settings.taperToC - settings.taperFromC);
    return 1 - along * (1 - least);
}

const BodyLawRule& BodyLawOf(BodyLaw law) {
    static const ColumnRateLaw columnRate;
    static const PackingThresholdLaw packingThreshold;
    return law == BodyLaw::kPackingThreshold ? static_cast<const BodyLawRule&>(packingThreshold) : columnRate;
}

}  // namespace otbor::program
