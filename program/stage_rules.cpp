#include "program/stage_rules.h"

#include <algorithm>
#include <cmath>

#include "controller/text_forms.h"
#include "program/body_law.h"

namespace otbor::program {
namespace {

constexpr double kSecondsPerHour = 3600;

std::string Celsius(double value) { return Shown(value, 2) + " °C"; }

std::string PackingNow(const Context& context) {
    return context.memory.packingC ? "насадка " + Celsius(*context.memory.packingC) : "нет показания насадки";
}

std::string StillNow(const Context& context) {
    return context.memory.stillC ? "куб " + Celsius(*context.memory.stillC) : "нет показания куба";
}

// «Прогрев»: the valve closed until the vapour has climbed to the packing, which its
// sensor shows as a rise from the room's temperature towards the azeotrope's.
class WarmUp : public StageRule {
public:
    std::optional<std::string> AtBoundary(Context& context) const override {
        const std::optional<double>& packing = context.memory.packingC;
        if (!packing || *packing < context.settings.vapourAtPackingC) return std::nullopt;
        return "пар дошёл до насадки: " + Celsius(*packing);
    }
    std::string EndsWhen(const Context& context) const override {
        return "насадка ≥ " + Shown(context.settings.vapourAtPackingC, 1) + " °C";
    }
    std::string Progress(const Context& context) const override { return PackingNow(context); }
};

// «Стабилизация»: total reflux for at least the set time, and until the packing's cycle
// averages have held within one sensor step for the steady time.
class Stabilising : public StageRule {
public:
    void Enter(Context& context) const override { context.memory.packingHistory.clear(); }

    std::optional<std::string> AtBoundary(Context& context) const override {
        auto& history = context.memory.packingHistory;
        const double now = context.record.stageSeconds;
        if (!context.memory.packingC) {
            history.clear();  // a gap is no proof of steadiness
            return std::nullopt;
        }
        history.emplace_back(now, *context.memory.packingC);
        const double steady = context.settings.steadyMinutes * 60;
        // The oldest kept is the last one at least the steady time ago.
        while (history.size() > 1 && history[1].first <= now - steady) history.pop_front();
        const double minimum = context.settings.stabilisationMinutes * 60;
        if (now < minimum || HeldSeconds(context) < steady) return std::nullopt;
        return "насадка неизменна " + Shown(context.settings.steadyMinutes, 0) + " мин после " +
               Shown(now / 60, 0) + " мин на себя";
    }

    std::string EndsWhen(const Context& context) const override {
        return Shown(context.settings.stabilisationMinutes, 0) + " мин и насадка неизменна " +
               Shown(context.settings.steadyMinutes, 0) + " мин";
    }
    std::string Progress(const Context& context) const override {
        return PackingNow(context) + ", неизменна " + DurationText(HeldSeconds(context));
    }

private:
    // How long the packing has held within a sensor step, back from the last boundary.
    static double HeldSeconds(const Context& context) {
        const auto& history = context.memory.packingHistory;
        if (history.empty()) return 0;
        double low = history.back().second, high = low;
        double since = history.back().first;
        for (auto it = history.rbegin(); it != history.rend(); ++it) {
            low = std::min(low, it->second);
            high = std::max(high, it->second);
            if (high - low > kSensorStepC) break;
            since = it->first;
        }
        return history.back().first - since;
    }
};

// A stage that takes off at a set rate into its own jar until a set volume.
class FixedRate : public StageRule {
public:
    double OpenTime(const Context& context, double) const override { return context.OpenTimeFor(Rate(context)); }

protected:
    virtual double Rate(const Context& context) const = 0;
};

// «Головы»: slowly, until the set share of the charge's alcohol or the set volume.
class Heads : public FixedRate {
public:
    std::optional<std::string> AtPeriod(Context& context) const override {
        const double wanted = context.settings.HeadsMl();
        if (context.record.headsMl < wanted) return std::nullopt;
        return "отобрано голов " + Shown(context.record.headsMl, 1) + " мл из " + Shown(wanted, 0) + " мл";
    }
    std::string EndsWhen(const Context& context) const override {
        return Shown(context.settings.HeadsMl(), 0) + " мл голов";
    }
    std::string Progress(const Context& context) const override {
        return Shown(context.record.headsMl, 1) + " мл, " + Shown(Rate(context), 0) + " мл/ч";
    }

private:
    double Rate(const Context& context) const override { return context.settings.headsRateMlH; }
};

// A jar change: the valve closed until the operator confirms the new jar (the program
// moves on by itself where the settings say nobody need confirm).
class JarChange : public StageRule {
public:
    std::string EndsWhen(const Context& context) const override {
        return context.settings.jarChangeWaits ? "подтверждение оператора" : "без оператора";
    }
    std::string Progress(const Context& context) const override {
        return "ждёт " + DurationText(context.record.stageSeconds);
    }
};

// «Тело»: the body's law until one of the end criteria switched on.
class Body : public StageRule {
public:
    void Enter(Context& context) const override {
        context.memory.shutSeconds = 0;
        Law(context).Begin(context);
    }

    // A period that took nothing off lengthens the stop, whoever held the valve shut.
    std::optional<std::string> AtPeriod(Context& context) const override {
        const double delivered = context.memory.lastPeriodMl;
        context.memory.shutSeconds = delivered > 0 ? 0 : context.memory.shutSeconds + kPeriodSeconds;
        Law(context).AtPeriod(context, delivered);
        return std::nullopt;
    }

    std::optional<std::string> AtBoundary(Context& context) const override {
        const BodyLawRule& law = Law(context);
        law.AtBoundary(context);
        const ProgramSettings& settings = context.settings;
        if (settings.endByStill && context.memory.stillC && *context.memory.stillC >= settings.endStillC) {
            return "куб " + Celsius(*context.memory.stillC) + ", конец тела — " + Shown(settings.endStillC, 1) + " °C";
        }
        if (settings.endByStop && context.memory.shutSeconds >= settings.endStopMinutes * 60) {
            return "отбор стоит " + DurationText(context.memory.shutSeconds);
        }
        const std::optional<double> share = law.ShareOfStartRate(context);
        if (settings.endByRate && share && *share <= settings.endRatePercent / 100) {
            return "скорость упала до " + Shown(*share * 100, 0) + " % начальной";
        }
        return std::nullopt;
    }

    double OpenTime(const Context& context, double lawOpenMs) const override {
        return Law(context).OpenTime(context, lawOpenMs);
    }

    std::string EndsWhen(const Context& context) const override {
        const ProgramSettings& settings = context.settings;
        std::vector<std::string> ends;
        if (settings.endByStill) ends.push_back("куб " + Shown(settings.endStillC, 1) + " °C");
        if (settings.endByStop) ends.push_back("стоп " + Shown(settings.endStopMinutes, 0) + " мин");
        if (settings.endByRate) ends.push_back("скорость " + Shown(settings.endRatePercent, 0) + " %");
        return ends.empty() ? "переход оператора" : Joined(ends);
    }
    std::string Progress(const Context& context) const override {
        return Shown(context.record.bodyMl, 0) + " мл; " + Law(context).Progress(context);
    }

    static const BodyLawRule& Law(const Context& context) { return BodyLawOf(context.settings.bodyLaw); }
};

// «Хвосты»: a set rate until the still is spent or the set volume is in the jar.
class Tails : public FixedRate {
public:
    std::optional<std::string> AtPeriod(Context& context) const override {
        if (context.record.tailsMl < context.settings.tailsEndMl) return std::nullopt;
        return "отобрано хвостов " + Shown(context.record.tailsMl, 0) + " мл";
    }
    std::optional<std::string> AtBoundary(Context& context) const override {
        const ProgramSettings& settings = context.settings;
        const std::optional<double>& still = context.memory.stillC;
        if (!settings.tailsEndByStill || !still || *still < settings.tailsEndStillC) return std::nullopt;
        return "куб " + Celsius(*still) + ", конец хвостов — " + Shown(settings.tailsEndStillC, 1) + " °C";
    }
    std::string EndsWhen(const Context& context) const override {
        const ProgramSettings& settings = context.settings;
        const std::string volume = Shown(settings.tailsEndMl, 0) + " мл";
        return settings.tailsEndByStill ? "куб " + Shown(settings.tailsEndStillC, 1) + " °C или " + volume : volume;
    }
    std::string Progress(const Context& context) const override {
        return Shown(context.record.tailsMl, 0) + " мл; " + StillNow(context);
    }

private:
    double Rate(const Context& context) const override { return context.settings.tailsRateMlH; }
};

// «Конец»: nothing more is taken off.
class End : public StageRule {
public:
    std::string EndsWhen(const Context&) const override { return "прогон окончен"; }
    std::string Progress(const Context& context) const override {
        return "тело " + Shown(context.record.bodyMl, 0) + " мл";
    }
};

}  // namespace

void StageRule::Enter(Context&) const {}
std::optional<std::string> StageRule::AtPeriod(Context&) const { return std::nullopt; }
std::optional<std::string> StageRule::AtBoundary(Context&) const { return std::nullopt; }
double StageRule::OpenTime(const Context&, double) const { return 0; }

double Context::MostMlPerHour() const {
    return flow.VolumeOfPulse(kLongestOpenMs) / kPeriodSeconds * kSecondsPerHour;
}

double Context::OpenTimeFor(double mlPerHour) const {
    if (mlPerHour <= 0 || flow.millilitresPerMs <= 0) return 0;
    const double perPeriod = mlPerHour / kSecondsPerHour * kPeriodSeconds;
    return std::min(perPeriod / flow.millilitresPerMs + flow.deadTimeMs, kLongestOpenMs);
}

const StageRule& RuleOf(Stage stage) {
    static const WarmUp warmUp;
    static const Stabilising stabilising;
    static const Heads heads;
    static const JarChange jarChange;
    static const Body body;
    static const Tails tails;
    static const End end;
    switch (stage) {
        case Stage::kWarmUp: return warmUp;
        case Stage::kStabilising: return stabilising;
        case Stage::kHeads: return heads;
        case Stage::kBodyJar:
        case Stage::kTailsJar: return jarChange;
        case Stage::kBody: return body;
        case Stage::kTails: return tails;
        case Stage::kEnd: return end;
    }
    return end;
}

std::string Shown(double value, int decimals) { return RoundedText(value, decimals); }

std::string Joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
    return text;
}

std::string DurationText(double seconds) {
    const long whole = std::lround(std::max(seconds, 0.0));
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    }
    return text;
}

}  // namespace otbor::program
