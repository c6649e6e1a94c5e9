#include "sim/run_simulation.h"

#include <algorithm>
#include <optional>
#include <string>

#include "sim/simulated_sensors.h"
#include "sim/trace_follower.h"
#include "sim/w1_sensor_tree.h"

namespace otbor::sim {
namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using column::ModelTime;

constexpr ModelTime kConversion = milliseconds(750);  // a DS18B20's 12-bit conversion
constexpr ModelTime kTruthEvery = milliseconds(2500);  // once a controller period
constexpr ModelTime kPoll = milliseconds(20);         // how often the trace is read

std::string Clock(ModelTime time) {
    const long long s = std::chrono::duration_cast<std::chrono::seconds>(time).count();
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return text;
}

std::string TruthLine(const column::ColumnTruth& truth) {
    const column::Temperatures& t = truth.temperatures;
    const column::Fractions& f = truth.collected;
    char text[256];
    std::snprintf(text, sizeof text,
                  "%s %s: дефлегматор %.2f, насадка %.3f, куб %.2f °C; отобрано %.1f мл "
                  "(головы %.1f, тело %.1f, хвосты %.1f); клапан: импульсов %ld, открыт %.0f мс\n",
                  Clock(truth.time).c_str(), column::PhaseName(truth.phase), t.dephlegmator, t.packing, t.still,
                  f.Total(), f.heads, f.body, f.tails, truth.valve.pulses, truth.valve.openMs);
    return text;
}

// Trace times are one otbor run's own: each run's first line, just written, fixes where
// that run's time lies on the column's. The lines after it keep their own spacing, so a
// pulse lasts what the trace says however late its lines are read.
class TraceClock {
public:
    ModelTime At(const ValveEdge& edge, ModelTime now) {
        const auto traceTime = duration_cast<ModelTime>(std::chrono::duration<double>(edge.traceSeconds));
        if (edge.newRun || !offset_) offset_ = now - traceTime;
        const ModelTime at = std::max(traceTime + *offset_, lastEdge_);
        lastEdge_ = at;
        return at;
    }

private:
    std::optional<ModelTime> offset_;
    ModelTime lastEdge_{0};
};

}  // namespace

void RunSimulation(const SimulationSettings& settings, logger::LoggerClock& clock, std::FILE* truth) {
    const column::Scenario& scenario = *settings.scenario;
    column::ColumnModel model(scenario.column, settings.seed);
    SimulatedSensors sensors(scenario.glitches, settings.seed + 1);
    W1SensorTree tree(settings.w1Directory);
    TraceFollower trace(settings.valveTrace);
    TraceClock traceClock;

    const std::chrono::nanoseconds start = clock.Now();
    ModelTime nextConversion{0};
    ModelTime nextTruth{0};
    for (ModelTime wake{0};; wake += kPoll) {
        const auto now = duration_cast<ModelTime>(clock.Now() - start);
        const TraceNews news = trace.ReadNew();
        for (const ValveEdge& edge : news.edges) model.SetValve(edge.open, traceClock.At(edge, now));
        for (const std::string& refusal : news.refusals) std::fprintf(stderr, "otbor-sim: %s\n", refusal.c_str());
        model.AdvanceTo(now);
        if (now >= nextConversion) {
            const auto answers = sensors.Convert(now, model.SensorReadings());
            for (const column::Sensor sensor : column::kSensors) {
                const SimulatedSensors::Answer& answer = answers[static_cast<std::size_t>(sensor)];
                if (answer.present) {
                    tree.Answer(sensor, answer.text);
                } else if (tree.Present(sensor)) {
                    tree.Remove(sensor);
                }
            }
            nextConversion += kConversion;
        }
        if (now >= nextTruth) {
            std::fputs(TruthLine(model.Truth()).c_str(), truth);
            std::fflush(truth);
            nextTruth += kTruthEvery;
        }
        wake = std::max(wake, now);
        if (!clock.WaitUntil(start + wake + kPoll)) break;
    }
    for (const column::Sensor sensor : column::kSensors) tree.Remove(sensor);
}

}  // namespace otbor::sim
