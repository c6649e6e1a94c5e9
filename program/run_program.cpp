#include "program/run_program.h"

#include <algorithm>
#include <numeric>

#include "controller/pressure_correction.h"
#include "program/stage_rules.h"

namespace otbor::program {
namespace {

// A still reading may miss a boundary or two (a loose plug); this many in a row, and a
// criterion that needs it cannot be judged.
constexpr int kBoundariesWithoutStill = 4;

// The ethanol–water azeotrope (95.6 % ethanol by mass) boils at 78.17 °C at 101.325 kPa
// (Evans, J. Ind. Eng. Chem. 8, 1916): no column's top boils below it.
constexpr double kAzeotropeCelsius = 78.17;

std::optional<double> Corrected(const std::optional<double>& celsius, const std::optional<double>& hPa) {
    if (!celsius || !hPa) return celsius;
    return AtStandardPressure(*celsius, *hPa);
}

// The stage a stage hands on to.
Stage After(Stage stage, const ProgramSettings& settings) {
    switch (stage) {
        case Stage::kWarmUp: return Stage::kStabilising;
        case Stage::kStabilising: return Stage::kHeads;
        case Stage::kHeads: return Stage::kBodyJar;
        case Stage::kBodyJar: return Stage::kBody;
        case Stage::kBody: return settings.tails ? Stage::kTailsJar : Stage::kEnd;
        case Stage::kTailsJar: return Stage::kTails;
        case Stage::kTails:
        case Stage::kEnd: return Stage::kEnd;
    }
    return Stage::kEnd;
}

// Whether the stage judges by the still's temperature with these settings.
bool NeedsTheStill(Stage stage, const ProgramSettings& settings) {
    if (stage == Stage::kBody) {
        return settings.endByStill || (settings.bodyLaw == BodyLaw::kColumnRate && settings.taperByStill);
    }
    return stage == Stage::kTails && settings.tailsEndByStill;
}

}  // namespace

RunProgram::RunProgram(const ProgramSettings& settings, const ValveFlow& flow) : settings_(settings), flow_(flow) {}

RunProgram::~RunProgram() = default;

const StageRule& RunProgram::Rule() const { return RuleOf(record_.stage); }

// The rules' view of the run; the const ones only read it.
Context RunProgram::ContextOf() const {
    auto& self = const_cast<RunProgram&>(*this);
    return {settings_, flow_, self.record_, self.memory_, self.told_};
}

std::optional<std::string> RunProgram::CanStartAt(Stage stage) const {
    if (started_ && record_.stage != Stage::kEnd) return "прогон уже идёт";
    if (IsJarChange(stage) || stage == Stage::kEnd) return "с этой стадии прогон не начинается";
    if (!memory_.boundarySeen) return "ещё не кончился ни один цикл: о колонне ничего не известно";
    const std::vector<std::string> still = settings_.StillCriteria();
    if (!still.empty() && !memory_.stillC) {
        return "в последнем цикле нет показания куба (третий датчик регистратора), а по нему судят: " +
               Joined(still) + ". Подключите датчик куба или отключите эти условия в настройках прогона";
    }
    if (stage > Stage::kStabilising && !memory_.packingC) {
        return "в последнем цикле нет показания насадки: собственную температуру колонны T0 не из чего взять";
    }
    if ((stage == Stage::kHeads || stage == Stage::kBody) && memory_.packingC) {
        if (auto weak = NoBody(*memory_.packingC)) return *weak;
    }
    return std::nullopt;
}

// Near the azeotrope a column's top gains a hundredth of a degree for every tenth of a
// percent it loses: a packing that settles well above the azeotrope's boiling point at
// total reflux shows a top that never reaches the body's strength. Only with a barometer:
// the weather alone moves the boiling point by half a degree.
std::optional<std::string> RunProgram::NoBody(double t0C) const {
    if (!memory_.hPa) return std::nullopt;
    const double above = t0C - kAzeotropeCelsius;
    if (above <= settings_.mostAboveAzeotropeC) return std::nullopt;
    return "колонна не даёт крепости тела: насадка устоялась на " + Shown(t0C, 2) + " °C (при 1013 гПа), на " +
           Shown(above, 2) + " °C выше кипения азеотропа " + Shown(kAzeotropeCelsius, 2) +
           " °C, а допускается " + Shown(settings_.mostAboveAzeotropeC, 2) +
           " °C; тело не отбирается — проверьте насадку (её высоту, захлёб) и место и показания датчика насадки";
}

std::optional<std::string> RunProgram::Start(Stage stage) {
    if (auto refusal = CanStartAt(stage)) return refusal;
    record_ = RunRecord{};
    record_.stage = stage;
    started_ = true;
    if (stage > Stage::kStabilising) TakeColumnTemperature();
    record_.stages.push_back({stage, 0});
    Context context = ContextOf();
    Rule().Enter(context);
    told_.push_back({Told::Kind::kStageStarted, stage,
                     stage == Stage::kWarmUp ? "прогон начат оператором" : "прогон начат оператором с этой стадии"});
    return std::nullopt;
}

void RunProgram::Pause(const std::string& why) {
    if (!started_ || record_.paused || record_.stage == Stage::kEnd) return;
    record_.paused = true;
    told_.push_back({Told::Kind::kPaused, record_.stage, why});
}

void RunProgram::Resume() {
    if (!started_ || !record_.paused) return;
    record_.paused = false;
    memory_.boundariesWithoutStill = 0;
    told_.push_back({Told::Kind::kResumed, record_.stage, "прогон продолжен оператором"});
}

std::optional<std::string> RunProgram::Next() {
    if (!started_ || record_.stage == Stage::kEnd) return "прогон не идёт";
    if (record_.stage == Stage::kStabilising && !memory_.packingC) {
        return "в последнем цикле нет показания насадки: собственную температуру колонны T0 не из чего взять";
    }
    MoveTo(After(record_.stage, settings_),
           IsJarChange(record_.stage) ? "ёмкость сменена оператором" : "оператор перешёл к следующей стадии");
    return std::nullopt;
}

void RunProgram::Stop() {
    if (!started_) return;
    started_ = false;
    told_.push_back({Told::Kind::kStopped, record_.stage, "прогон прекращён оператором"});
}

void RunProgram::AtPeriod(double deliveredMl, bool heldShut) {
    memory_.secondsSinceBoundary += kPeriodSeconds;
    if (!started_) return;
    if (JarOf(record_.stage)) {
        double& ml = record_.stage == Stage::kHeads ? record_.headsMl
                     : record_.stage == Stage::kBody ? record_.bodyMl
                                                     : record_.tailsMl;
        ml += deliveredMl;
    }
    if (record_.paused || record_.stage == Stage::kEnd) return;
    record_.runSeconds += kPeriodSeconds;
    if (heldShut) return;
    record_.stageSeconds += kPeriodSeconds;
    memory_.lastPeriodMl = deliveredMl;
    Context context = ContextOf();
    if (const std::optional<std::string> why = Rule().AtPeriod(context)) MoveTo(After(record_.stage, settings_), *why);
}

double RunProgram::AtBoundary(const BoundarySeen& seen, double lawOpenMs) {
    memory_.boundarySeen = true;
    memory_.hPa = seen.hPa;
    memory_.dephlegmatorC = Corrected(seen.dephlegmatorC, seen.hPa);
    memory_.packingC = Corrected(seen.packingC, seen.hPa);
    memory_.stillC = Corrected(seen.stillC, seen.hPa);
    SmoothThePacking();
    if (!started_) return lawOpenMs;
    WatchTheStill(seen);
    if (record_.paused || record_.stage == Stage::kEnd) return 0;
    if (seen.heldShut) {
        memory_.packingHistory.clear();  // a held cycle is no proof of a steady column
        return 0;
    }
    Context context = ContextOf();
    if (const std::optional<std::string> why = Rule().AtBoundary(context)) MoveTo(After(record_.stage, settings_), *why);
    if (HoldsTheValveClosed()) return 0;
    return Rule().OpenTime(context, lawOpenMs);
}

// An exponential mean of the cycle averages, each weighed by the time since the one before.
void RunProgram::SmoothThePacking() {
    const double since = std::exchange(memory_.secondsSinceBoundary, 0);
    if (!memory_.packingC) return;
    const double weight = std::min(1.0, since / kPackingSmoothingSeconds);
    memory_.smoothedPackingC =
        memory_.smoothedPackingC ? *memory_.smoothedPackingC + (*memory_.packingC - *memory_.smoothedPackingC) * weight
                                 : *memory_.packingC;
}

// A criterion that cannot be judged must not let the stage run on unjudged: the run
// waits, paused, for the sensor to come back.
void RunProgram::WatchTheStill(const BoundarySeen& seen) {
    memory_.boundariesWithoutStill = seen.stillC ? 0 : memory_.boundariesWithoutStill + 1;
    if (memory_.boundariesWithoutStill >= kBoundariesWithoutStill && NeedsTheStill(record_.stage, settings_)) {
        Pause("нет показания куба " + std::to_string(kBoundariesWithoutStill) +
              " цикла подряд, а по нему судит стадия «" + std::string(StageName(record_.stage)) +
              "»: проверьте датчик куба (третий датчик регистратора)");
    }
}

bool RunProgram::HoldsTheValveClosed() const {
    return started_ && (record_.paused || program::HoldsTheValveClosed(record_.stage));
}

bool RunProgram::WaitsForJar() const { return started_ && IsJarChange(record_.stage); }

// The one place a run moves from a stage to the next.
// A column that cannot make the body's strength ends its run at the stabilisation's end.
void RunProgram::MoveTo(Stage stage, std::string why) {
    if (record_.stage <= Stage::kStabilising && stage > Stage::kStabilising) {
        TakeColumnTemperature();
        if (const auto weak = record_.t0C ? NoBody(*record_.t0C) : std::nullopt) {
            stage = Stage::kEnd;
            why += "; " + *weak;
        }
    }
    record_.stage = stage;
    record_.stageSeconds = 0;
    record_.stages.push_back({stage, record_.runSeconds});
    Context context = ContextOf();
    Rule().Enter(context);
    told_.push_back({Told::Kind::kStageStarted, stage, stage == Stage::kEnd ? why + "; " + Summary() : why});
    if (IsJarChange(stage) && !settings_.jarChangeWaits) {
        MoveTo(After(stage, settings_), "ёмкость сменяется без оператора (так в настройках)");
    }
}

// The column's own temperature at the end of its stabilisation: the mean of the steady
// stretch where there is one, the last boundary's reading otherwise.
void RunProgram::TakeColumnTemperature() {
    const auto& history = memory_.packingHistory;
    if (!history.empty()) {
        const double sum = std::accumulate(history.begin(), history.end(), 0.0,
                                           [](double total, const auto& entry) { return total + entry.second; });
        record_.t0C = sum / static_cast<double>(history.size());
    } else {
        record_.t0C = memory_.packingC;
    }
}

// "прогон 5:12:30: головы 60 мл, тело 452 мл за 2:41:10, хвосты 118 мл".
std::string RunProgram::Summary() const {
    double bodySeconds = 0;
    for (std::size_t i = 0; i < record_.stages.size(); ++i) {
        if (record_.stages[i].stage != Stage::kBody) continue;
        const double end = i + 1 < record_.stages.size() ? record_.stages[i + 1].fromSeconds : record_.runSeconds;
        bodySeconds += end - record_.stages[i].fromSeconds;
    }
    return "прогон " + DurationText(record_.runSeconds) + ": головы " + Shown(record_.headsMl, 0) + " мл, тело " +
           Shown(record_.bodyMl, 0) + " мл за " + DurationText(bodySeconds) + ", хвосты " + Shown(record_.tailsMl, 0) +
           " мл";
}

std::vector<Told> RunProgram::TakeTold() { return std::exchange(told_, {}); }

StageView RunProgram::View() const {
    const Context context = ContextOf();
    return {record_.stage, record_.paused, record_.stageSeconds, Rule().EndsWhen(context), Rule().Progress(context)};
}

void RunProgram::Restore(const RunRecord& record, const std::string& why) {
    record_ = record;
    memory_ = RunMemory{};
    started_ = true;
    record_.paused = false;
    Pause(why);
}

}  // namespace otbor::program
