#include "column/run_summary.h"

namespace otbor::column {
namespace {

std::string Fraction(const char* name, const ColumnModel& model, const Composition& part) {
    return Formatted("%s: %.1f мл, крепость %.1f %%, %.1f %% спирта загрузки; %s\n", name, part.Millilitres(),
                part.Strength() * 100, ShareOfChargedAlcohol(model, part) * 100, CongenersText(part).c_str());
}

std::string LimitsText(const PurityLimits& limits) {
    std::string text;
    for (const Congener congener : kCongeners) {
        text += Formatted("%s%s меньше %.0f", text.empty() ? "" : ", ", CongenerName(congener),
                     limits.mgPerLitre[Index(congener)]);
    }
    return text + " мг/л";
}

// When the setup's water failed, or when it will; nothing for a setup whose water never fails.
std::string CoolingFailureText(const ColumnModel& model) {
    const std::optional<CoolingFailure>& failure = model.Setup().coolingFailure;
    if (!failure) return "";
    const auto minutes = [](ModelTime time) { return std::chrono::duration_cast<std::chrono::minutes>(time).count(); };
    const long long lasting = minutes(failure->lasting);
    if (const std::optional<ModelTime>& at = model.Truth().coolingFailedAt) {
        return Formatted("Вода охлаждения: пропала в %s на %lld мин\n", ClockText(*at).c_str(), lasting);
    }
    if (!failure->afterTheTakeOff) {
        return Formatted("Вода охлаждения: пропадёт в %s на %lld мин\n", ClockText(failure->from).c_str(), lasting);
    }
    return Formatted("Вода охлаждения: пропадёт на %lld мин через %lld мин после того, как дистиллят потечёт в банку "
                     "(банка голов не в счёт)\n",
                     lasting, static_cast<long long>(minutes(failure->from)));
}

}  // namespace

std::string ClockText(ModelTime time) {
    const long long s = std::chrono::duration_cast<std::chrono::seconds>(time).count();
    return Formatted("%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
}

double ShareOfChargedAlcohol(const ColumnModel& model, const Composition& part) {
    return part.ethanol / model.Charged().ethanol;
}

std::string CongenersText(const Composition& part) {
    std::string text;
    for (const Congener congener : kCongeners) {
        text += Formatted("%s%s %.1f", text.empty() ? "" : ", ", CongenerName(congener), part.MgPerLitre(congener));
    }
    return text + " мг/л";
}

std::string JarText(const Jar& jar, const PurityLimits& limits) {
    return Formatted("«%s»: %.1f мл, крепость %.1f %%, %s; %s", jar.name.c_str(), jar.blend.Millilitres(),
                jar.blend.Strength() * 100, CongenersText(jar.blend).c_str(),
                limits.Clean(jar.blend) ? "чистая" : "не чистая");
}

std::string RunSummary(const ColumnModel& model) {
    const ColumnTruth& truth = model.Truth();
    const Composition& charged = model.Charged();
    const PurityLimits& limits = model.Setup().purity;
    std::string text = Formatted("Время прогона: %s, этап: %s\n", ClockText(truth.time).c_str(), PhaseName(truth.phase));
    text += Formatted("Загружено: %.0f мл крепостью %.1f %%, спирта %.1f мл; %s\n", charged.Millilitres(),
                 charged.Strength() * 100, charged.AlcoholMillilitres(), CongenersText(charged).c_str());
    text += Formatted("Чистое — крепость не ниже %.1f %%, %s (мг на литр безводного спирта, крепость при 20 °C)\n",
                 limits.strength * 100, LimitsText(limits).c_str());
    if (truth.jars.empty()) text += "Банки: пусто\n";
    for (const Jar& jar : truth.jars) text += "Банка " + JarText(jar, limits) + "\n";
    text += "По порциям:\n";
    const Fractions& collected = truth.collected;
    text += Fraction("Тело", model, collected.body);
    text += Fraction("Головы", model, collected.heads);
    text += Fraction("Хвосты", model, collected.tails);
    text += "Конец тела: " + (truth.bodyEndedAt ? ClockText(*truth.bodyEndedAt) : std::string("тела не было")) + "\n";
    text += Formatted("Пар, ушедший мимо дефлегматора: %.1f мл\n", truth.lostVapour.Millilitres());
    text += "Нагрев остановлен: " + (truth.heatingStoppedAt ? ClockText(*truth.heatingStoppedAt) : std::string("нет")) + "\n";
    text += CoolingFailureText(model);
    return text;
}

}  // namespace otbor::column
