#include "sim/closed_loop_summary.h"

#include <cmath>

#include "column/run_summary.h"

namespace otbor::sim {
namespace {

// JSON's string: the names are the program's own, but a quote or a backslash is escaped all the same.
std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::string Number(double value) { return std::isfinite(value) ? column::Formatted("%.3f", value) : "null"; }

double BodyHours(const ClosedLoopRun& run) { return run.bodyEnd ? Hours(*run.bodyEnd) : 0; }

std::string FrontText(const Front& front) {
    if (front.points.empty()) return "Фронта постоянного отбора нет: колонна не даёт крепости тела даже без отбора\n";
    std::string text = column::Formatted("Фронт постоянного отбора (колонна разделяет %.0f мл/ч в начале тела):\n",
                            front.separableMlPerHour);
    text += "  отбор, мл/ч  тело в банке, мл  банка  чистого по порциям, мл  часов до конца тела\n";
    for (const FrontPoint& point : front.points) {
        text += column::Formatted("  %11.0f  %16.1f  %-5s  %22.1f  %19s\n", point.mlPerHour, point.body.blend.Millilitres(),
                     point.bodyClean ? "чист." : "нет", point.cleanBodyMl,
                     point.bodyEnd ? column::Formatted("%.2f", Hours(*point.bodyEnd)).c_str() : "—");
    }
    return text;
}

std::string PlaceText(const FrontPlace& place) {
    std::string text = "Против фронта: ";
    text += place.mlOver ? column::Formatted("чистого тела на %.1f мл %s за то же время", std::abs(*place.mlOver),
                                *place.mlOver >= 0 ? "больше" : "меньше")
                         : std::string("за то же время фронт не сравнить (вне его скоростей)");
    text += "; ";
    text += place.hoursSooner ? column::Formatted("столько же тела на %.2f ч %s", std::abs(*place.hoursSooner),
                                     *place.hoursSooner >= 0 ? "раньше" : "позже")
                              : std::string("столько же тела фронт не собирает");
    return text + "\n";
}

}  // namespace

ClosedLoopReport RunClosedLoopReport(const column::ColumnSetup& setup, std::uint32_t seed,
                                     const ControllerSetup& controller, TakeOffProgram* program) {
    return {RunClosedLoop(setup, seed, controller, program), FixedRateFront(setup, seed, controller)};
}

std::string ClosedLoopText(const ClosedLoopReport& report, const column::ColumnSetup& setup) {
    const ClosedLoopRun& run = report.run;
    std::string text = column::Formatted("Колонна: %d ступеней, загрузка %.1f л крепостью %.0f %%, нагрев %.0f Вт\n", setup.Stages(),
                            setup.charge.litres, setup.charge.strength * 100, setup.heatingWatts);
    text += "Банки:\n";
    for (const column::Jar& jar : run.truth.jars) text += "  " + column::JarText(jar, setup.purity) + "\n";
    if (run.truth.jars.empty()) text += "  ничего не отобрано\n";
    const double body = run.cleanBody.Millilitres();
    text += column::Formatted("Чистое тело по порциям: %.1f мл, %.1f %% спирта загрузки; ", body,
                 run.chargedAlcoholMl > 0 ? run.cleanBody.AlcoholMillilitres() / run.chargedAlcoholMl * 100 : 0);
    text += run.bodyEnd ? column::Formatted("конец тела через %.2f ч\n", Hours(*run.bodyEnd)) : std::string("тела не было\n");
    text += "Этапы:\n";
    for (const StageTime& stage : run.stages) {
        text += column::Formatted("  %s: %s — %s\n", stage.name.c_str(), column::ClockText(stage.start).c_str(),
                     column::ClockText(stage.end).c_str());
    }
    text += FrontText(report.front);
    if (!report.front.points.empty()) text += PlaceText(PlaceOnFront(report.front, body, BodyHours(run)));
    return text;
}

std::string ClosedLoopJson(const ClosedLoopReport& report, const column::ColumnSetup& setup) {
    const ClosedLoopRun& run = report.run;
    std::string json = "{\n  \"jars\": [";
    for (std::size_t i = 0; i < run.truth.jars.size(); ++i) {
        const column::Jar& jar = run.truth.jars[i];
        json += std::string(i ? "," : "") + "\n    {\"name\": " + Quoted(jar.name) + ", \"ml\": " +
                Number(jar.blend.Millilitres()) + ", \"abv\": " + Number(jar.blend.Strength() * 100) +
                ", \"clean\": " + (setup.purity.Clean(jar.blend) ? "true" : "false") + ", \"congeners\": {";
        for (std::size_t c = 0; c < column::kCongenerCount; ++c) {
            const column::Congener congener = column::kCongeners[c];
            json += std::string(c ? ", " : "") + Quoted(column::CongenerKey(congener)) + ": " +
                    Number(jar.blend.MgPerLitre(congener));
        }
        json += "}}";
    }
    json += "\n  ],\n  \"clean_body_ml\": " + Number(run.cleanBody.Millilitres()) +
            ",\n  \"hours\": " + Number(BodyHours(run)) + ",\n  \"stages\": [";
    for (std::size_t i = 0; i < run.stages.size(); ++i) {
        const StageTime& stage = run.stages[i];
        json += std::string(i ? "," : "") + "\n    {\"name\": " + Quoted(stage.name) + ", \"start\": " +
                Number(Hours(stage.start)) + ", \"end\": " + Number(Hours(stage.end)) + "}";
    }
    json += "\n  ],\n  \"front\": [";
    for (std::size_t i = 0; i < report.front.points.size(); ++i) {
        const FrontPoint& point = report.front.points[i];
        json += std::string(i ? "," : "") + "\n    {\"rate_ml_h\": " + Number(point.mlPerHour) +
                ", \"clean_body_ml\": " + Number(point.cleanBodyMl) +
                ", \"hours\": " + Number(point.bodyEnd ? Hours(*point.bodyEnd) : 0) + "}";
    }
    return json + "\n  ]\n}\n";
}

}  // namespace otbor::sim
