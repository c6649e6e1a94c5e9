#include "column/run_summary.h"

#include <cstdio>

namespace otbor::column {
namespace {

std::string Line(const char* format, auto... values) {
    char text[512];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

std::string Fraction(const char* name, const ColumnModel& model, const Composition& part) {
    return Line("%s: %.1f мл, крепость %.1f %%, %.1f %% спирта загрузки; головные %.1f мг/л, хвостовые %.1f мг/л\n",
                name, part.Millilitres(), part.Strength() * 100, ShareOfChargedAlcohol(model, part) * 100,
                part.Moles() > 0 ? part.HeadsMgPerLitre() : 0.0, part.Moles() > 0 ? part.TailsMgPerLitre() : 0.0);
}

}  // namespace

std::string ClockText(ModelTime time) {
    const long long s = std::chrono::duration_cast<std::chrono::seconds>(time).count();
    return Line("%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
}

double ShareOfChargedAlcohol(const ColumnModel& model, const Composition& part) {
    return part.ethanol / model.Charged().ethanol;
}

std::string RunSummary(const ColumnModel& model) {
    const ColumnTruth& truth = model.Truth();
    const Composition& charged = model.Charged();
    const PurityLimits& limits = model.Setup().purity;
    std::string text = Line("Время прогона: %s, этап: %s\n", ClockText(truth.time).c_str(), PhaseName(truth.phase));
    text += Line("Загружено: %.0f мл крепостью %.1f %%, спирта %.1f мл; головные %.0f мг/л, хвостовые %.0f мг/л\n",
                 charged.Millilitres(), charged.Strength() * 100, charged.AlcoholMillilitres(),
                 charged.HeadsMgPerLitre(), charged.TailsMgPerLitre());
    text += Line("Чистое тело — крепость не ниже %.1f %%, головных и хвостовых меньше %.0f и %.0f мг/л "
                 "(мг на литр безводного спирта, крепость при 20 °C)\n",
                 limits.strength * 100, limits.headsMgPerLitre, limits.tailsMgPerLitre);
    const Fractions& collected = truth.collected;
    text += Fraction("Тело", model, collected.body);
    text += Fraction("Головы", model, collected.heads);
    text += Fraction("Хвосты", model, collected.tails);
    text += "Конец тела: " + (truth.bodyEndedAt ? ClockText(*truth.bodyEndedAt) : std::string("тела не было")) + "\n";
    text += Line("Пар, ушедший мимо дефлегматора: %.1f мл\n", truth.lostVapour.Millilitres());
    text += "Нагрев остановлен: " + (truth.heatingStoppedAt ? ClockText(*truth.heatingStoppedAt) : std::string("нет")) + "\n";
    return text;
}

}  // namespace otbor::column
