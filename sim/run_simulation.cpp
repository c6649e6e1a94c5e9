#include "sim/run_simulation.h"

#include <algorithm>
#include <optional>
#include <string>

#include "column/run_summary.h"
#include "sim/iio_barometer_tree.h"
#include "sim/closed_loop.h"
#include "sim/simulated_flow_meter.h"
#include "sim/simulated_sensors.h"
#include "sim/stage_follower.h"
#include "sim/trace_follower.h"
#include "sim/truth_csv.h"
#include "sim/w1_sensor_tree.h"
#include "sim/whole_file.h"

namespace otbor::sim {
namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using column::ModelTime;

constexpr ModelTime kConversion = milliseconds(750);  // a DS18B20's 12-bit conversion
constexpr ModelTime kTruthEvery = milliseconds(2500);  // once a controller period
constexpr ModelTime kPoll = milliseconds(20);         // how often the trace is read

std::string TruthLine(const column::ColumnTruth& truth) {
    const column::Temperatures& t = truth.temperatures;
    const column::Fractions& f = truth.collected;
    char text[256];
    std::snprintf(text, sizeof text,
                  "%s %s: дефлегматор %.2f, насадка %.3f, куб %.2f °C; отобрано %.1f мл "
                  "(головы %.1f, тело %.1f, хвосты %.1f); клапан: импульсов %ld, открыт %.0f мс\n",
                  column::ClockText(truth.time).c_str(), column::PhaseName(truth.phase), t.dephlegmator, t.packing, t.still,
                  f.Total().Millilitres(), f.heads.Millilitres(), f.body.Millilitres(), f.tails.Millilitres(), truth.valve.pulses, truth.valve.openMs);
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

// The heater's trace, when there is one, moves the heater's permit at its edges' times.
class HeaterFollower {
public:
    explicit HeaterFollower(const std::optional<std::filesystem::path>& file) {
        if (file) trace_.emplace(*file);
    }
    void Apply(column::ColumnModel& model, ModelTime now) {
        if (!trace_) return;
        const TraceNews news = trace_->ReadNew();
        for (const ValveEdge& edge : news.edges) {
            model.AdvanceTo(clock_.At(edge, now));
            model.SetHeating(edge.open);
        }
        for (const std::string& refusal : news.refusals) std::fprintf(stderr, "otbor-sim: %s\n", refusal.c_str());
    }

private:
    std::optional<TraceFollower> trace_;
    TraceClock clock_;
};

// However the run ends, a failed write included, nothing reads a column that no longer runs.
struct SensorsLeaveAtTheEnd {
    W1SensorTree& tree;
    std::optional<IioBarometerTree>& barometer;
    ~SensorsLeaveAtTheEnd() {
        for (const column::Sensor sensor : column::kSensors) Leave([&] { tree.Remove(sensor); });
        if (barometer) Leave([&] { barometer->Remove(); });
    }
    template <typename Removal>
    static void Leave(Removal remove) {
        try {
            remove();
        } catch (const std::filesystem::filesystem_error&) {
            // The tree itself has gone: nothing is left in it to read.
        }
    }
};

column::ColumnSetup SetupOf(const SimulationSettings& settings) {
    column::ColumnSetup setup = settings.column;
    if (settings.heaterTrace) setup.heatingPermitted = false;
    return setup;
}

// The stages otbor's log begins, when it is followed: each of «Головы», «Тело» and
// «Хвосты» puts its jar under the valve at once.
class JarFollower {
public:
    explicit JarFollower(const std::optional<std::filesystem::path>& log) {
        if (log) stages_.emplace(*log);
    }
    void Apply(column::ColumnModel& model) {
        if (!stages_) return;
        for (const std::string& stage : stages_->ReadNew()) {
            if (const std::optional<std::string> jar = JarOfStage(stage)) model.StartJar(*jar);
        }
    }

private:
    std::optional<StageFollower> stages_;
};

}  // namespace

void RunSimulation(const SimulationSettings& settings, logger::LoggerClock& clock, std::FILE* truth) {
    const column::Scenario& scenario = *settings.scenario;
    column::ColumnModel model(SetupOf(settings), settings.seed);
    SimulatedSensors sensors(scenario.glitches, settings.seed + 1);
    // The truth files first: one that cannot be written ends the run before any sensor shows.
    std::optional<TruthCsv> csv;
    if (settings.truthCsv) csv.emplace(*settings.truthCsv, model.Setup().Stages(), model.Setup().purity);
    if (settings.summary) WriteWhole(*settings.summary, column::RunSummary(model));
    W1SensorTree tree(settings.w1Directory);
    std::optional<IioBarometerTree> barometer;
    const SensorsLeaveAtTheEnd leave{tree, barometer};
    if (settings.iioDirectory) barometer.emplace(*settings.iioDirectory);
    TraceFollower trace(settings.valveTrace);
    TraceClock traceClock;
    HeaterFollower heater(settings.heaterTrace);
    JarFollower jars(settings.log);

    const std::chrono::nanoseconds start = clock.Now();
    std::optional<SimulatedFlowMeter> flowMeter;
    if (settings.flowLine || settings.flowFile) {
        flowMeter.emplace(settings.pulsesPerLitre, settings.flowLine, settings.flowFile, start);
    }
    ModelTime flowedUntil{0};
    ModelTime nextConversion{0};
    ModelTime nextTruth{0};
    for (ModelTime wake{0};; wake += kPoll) {
        const auto now = duration_cast<ModelTime>(clock.Now() - start);
        const TraceNews news = trace.ReadNew();
        for (const ValveEdge& edge : news.edges) model.SetValve(edge.open, traceClock.At(edge, now));
        for (const std::string& refusal : news.refusals) std::fprintf(stderr, "otbor-sim: %s\n", refusal.c_str());
        heater.Apply(model, now);
        model.AdvanceTo(now);
        jars.Apply(model);
        if (flowMeter) {
            flowMeter->Flow(model.CoolingLitresPerMinute(), std::chrono::duration<double>(now - flowedUntil).count(),
                            clock.Now(), clock.UtcSeconds());
            flowedUntil = now;
        }
        if (now >= nextConversion) {
            // First, so that whoever waits for the sensors finds the barometer too.
            if (barometer) barometer->Show(model.Truth().hPa);
            const auto answers = sensors.Convert(now, model.SensorReadings());
            for (const column::Sensor sensor : column::kSensors) {
                const SimulatedSensors::Answer& answer = answers[static_cast<std::size_t>(sensor)];
                const bool fitted = sensor != column::Sensor::kStill || model.Setup().stillSensor;
                if (answer.present && fitted) {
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
            if (csv) csv->Row(model.Truth());
            if (settings.summary) WriteWhole(*settings.summary, column::RunSummary(model));
            nextTruth += kTruthEvery;
        }
        wake = std::max(wake, now);
        if (!clock.WaitUntil(start + wake + kPoll)) break;
    }
}

}  // namespace otbor::sim
