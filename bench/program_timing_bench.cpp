// The built program as an operator runs it from the menu (no option but the port),
// offscreen, with a trace in place of the port and a sensor file kept full of readings
// for a steady 713 ms pulse: how exact the pulses and the period starts are on an idle
// machine, with every core busy, and with every core busy where the valve's timing
// thread can get no real-time priority (as before it had one), side by side; how fast
// the window comes up, how much memory the program holds and how much CPU it takes
// while it waits. The real-time figures hold only where the priority is really had: as
// root, or with an rtprio limit or RealtimeKit. Prints tables of figures beside their targets; the exit code
// is 0 whatever they show, since a busy machine can miss a target without a fault.
//
//   otbor_program_timing_bench OTBOR [STARTUP_PROBE] [--pulse-seconds N] [--idle-seconds N]

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <linux/capability.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include "tests/support/busy_cores.h"
#include "bench/child_process.h"
#include "bench/report_table.h"
#include "bench/sample_summary.h"
#include "bench/trace_figures.h"
#include "common/file_replacement.h"
#include "devices/valve_driver.h"
#include "tests/support/file_contents.h"
#include "tests/support/process_threads.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::ReadFile;
using testing::ScratchDirectory;

// Dephlegmator 70 under its threshold of 78, packing exactly at its threshold of 78
// with the tolerance 0.3: 713.47 ms, applied as 713, from the first cycle boundary on.
constexpr double kOpenTimeMs = 713;
constexpr char kSensorReadings[] =
    "12:00:01     70.00     78.00     21.0\r\n"
    "12:00:02     70.00     78.00     21.0\r\n"
    "12:00:03     70.00     78.00     21.0\r\n";
constexpr double kPeriodMs = 2500;
constexpr int kPeriodsPerCycle = 6;  // the default of 5 periods closes a cycle every sixth tick

// What each run must reach: the pulse width error's median and maximum, the largest
// distance of a period start from the line fitted through them, and (where judged) the
// latest a boundary's pulse may start after its place on the grid.
struct PulseTargets {
    double widthMedianMs;
    double widthMaxMs;
    double jitterMaxMs;
    std::optional<double> boundaryMaxMs;
};
// Idle, the processors are kept from idle states that wake slowly, so the widths are as
// good as with every core busy; the tick hands its pulse ahead to the real-time thread,
// which starts it on the grid.
constexpr PulseTargets kIdleTargets{0.1, 0.2, 1, 1};
constexpr PulseTargets kRealtimeLoadedTargets{0.1, 0.2, 0.3, std::nullopt};
constexpr PulseTargets kLoadedTargets{0.5, 5, 5, std::nullopt};
constexpr double kDriftMs = 2;
constexpr double kStartupMs = 300;
constexpr double kPeakMemoryMb = 60;
constexpr double kIdleCpuPercent = 0.1;
// The valve and the save take a few milliseconds; nothing else may hold the exit long.
constexpr double kExitMs = 200;

// What the bench's own set-up makes the program say: the trace port only simulates the
// valve, without a system bus nothing keeps the computer awake, and the run without the
// right gets no real-time priority.
constexpr const char* kSetUpNotices[] = {
    "otbor: клапан не управляется: вывод порта идёт в файл трассировки",
    "otbor: компьютер может уснуть во время работы:",
    "otbor: приоритет реального времени для импульсов клапана не получен:",
};
// The idle run is given no sensor file on purpose, and the program says so.
constexpr const char* kIdleRunNotices[] = {
    "otbor: Нет данных датчиков: файл датчиков ",
};

bool StartsWithAny(const std::string& line, std::span<const char* const> notices) {
    return std::any_of(notices.begin(), notices.end(),
                       [&](const char* notice) { return line.starts_with(notice); });
}

// The idle program starts half a period after the pulsing one, so that their ticks
// never wake together.
constexpr auto kIdleStagger = 1250ms;
constexpr auto kIdleWarmUp = 5s;
constexpr auto kStopLimit = 10s;
constexpr auto kPoll = 20ms;

struct Settings {
    fs::path otbor;
    fs::path startupProbe;
    int pulseSeconds = 85;
    int idleSeconds = 60;
    int startupRuns = 10;
};

struct PulseRun {
    TraceFigures figures;
    std::string policy;  // the scheduling of the window's thread and of the valve's
    std::optional<ChildEnd> end;
    std::string errors;  // what the program printed on stderr
};

struct IdleRun {
    std::optional<ChildEnd> end;
    std::chrono::nanoseconds warmUpCpu{};
    double idleCpuPercent = 0;
    int openings = 0;
    int closedLevels = 0;
    std::string errors;
};

struct StartupRuns {
    std::vector<double> versionMs;
    std::vector<double> showMs;
    std::vector<double> paintMs;
    int failures = 0;
};

double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The program deletes the file at every cycle boundary, as the logger expects; the
// readings go back at once, and whole, through a rename.
void KeepSensorFile(const fs::path& file) {
    if (fs::exists(file)) return;
    ReplaceFile(file, kSensorReadings, Durability::kUnflushed);
}

// The program writes the closed level when it opens the port and again once its start is
// done, after it has set aside what the sensor file held then (readings of before the run).
bool Started(const fs::path& trace) { return std::ranges::count(ReadFile(trace), '\n') >= 2; }

// SIGTERM in the middle of a pulse would close it early and spoil its width.
bool BetweenPulses(const fs::path& trace) {
    const std::string text = ReadFile(trace);
    return text.empty() || text.ends_with(" 0\n");
}

std::vector<std::string> ProgramArguments(const fs::path& sensorFile, const fs::path& trace) {
    return {"--sensor-file", sensorFile.string(), "--port", "trace:" + trace.string()};
}

// As an ordinary user without an rtprio limit starts it: no CAP_SYS_NICE, no rtprio. Only
// system calls between fork and exec.
void WithoutRealtimeRight() {
    prctl(PR_CAPBSET_DROP, CAP_SYS_NICE, 0, 0, 0);
    const rlimit none{0, 0};
    setrlimit(RLIMIT_RTPRIO, &none);
}

std::string ThreadPolicyText(pid_t pid) {
    const int policy = sched_getscheduler(pid);
    sched_param priority{};
    sched_getparam(pid, &priority);
    switch (policy & ~SCHED_RESET_ON_FORK) {
    case SCHED_FIFO: return "SCHED_FIFO " + std::to_string(priority.sched_priority);
    case SCHED_RR: return "SCHED_RR " + std::to_string(priority.sched_priority);
    case SCHED_OTHER: return "SCHED_OTHER";
    default: return "?";
    }
}

std::string PolicyText(pid_t pid) {
    return ThreadPolicyText(pid) + " / " +
           ThreadPolicyText(testing::ThreadNamed(pid, ValveDriver::kThreadName));
}

PulseRun RunPulses(const Settings& settings, bool realtimeRight) {
    const ScratchDirectory folder;
    const fs::path sensorFile = folder.Path() / "temp.txt";
    const fs::path trace = folder.Path() / "trace.txt";
    ChildProcess program(settings.otbor, ProgramArguments(sensorFile, trace), folder.Path(),
                         realtimeRight ? nullptr : WithoutRealtimeRight);

    const auto end = Clock::now() + std::chrono::seconds(settings.pulseSeconds);
    const auto latest = end + std::chrono::milliseconds(static_cast<int>(kPeriodMs));
    while (Clock::now() < latest && (Clock::now() < end || !BetweenPulses(trace))) {
        if (Started(trace)) KeepSensorFile(sensorFile);
        std::this_thread::sleep_for(kPoll);
    }
    PulseRun run;
    run.policy = PolicyText(program.Pid());
    run.end = program.Terminate(kStopLimit);
    run.figures = ReadTraceFigures(trace, kOpenTimeMs, kPeriodMs, kPeriodsPerCycle);
    run.errors = ReadFile(folder.Path() / "stderr.txt");
    return run;
}

// No sensor file ever comes, so every cycle closes with the valve shut: the program
// only ticks, shows and saves.
IdleRun RunIdle(const Settings& settings) {
    const ScratchDirectory folder;
    const fs::path trace = folder.Path() / "trace.txt";
    ChildProcess program(settings.otbor, ProgramArguments(folder.Path() / "temp.txt", trace),
                         folder.Path());
    IdleRun run;
    std::this_thread::sleep_for(kIdleWarmUp);
    run.warmUpCpu = program.CpuTimeSoFar();
    const auto idleStart = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(settings.idleSeconds));
    const auto idleCpu = program.CpuTimeSoFar() - run.warmUpCpu;
    run.idleCpuPercent = 100.0 * Milliseconds(idleCpu) / Milliseconds(Clock::now() - idleStart);
    run.end = program.Terminate(kStopLimit);
    const TraceFigures writes = ReadTraceFigures(trace, kOpenTimeMs, kPeriodMs, kPeriodsPerCycle);
    run.openings = static_cast<int>(writes.pulseWidthErrors.size()) + writes.unpairedWrites;
    run.closedLevels = writes.closedLevelWrites;
    run.errors = ReadFile(folder.Path() / "stderr.txt");
    return run;
}

struct ProbeTimes {
    double showMs;
    double paintMs;  // negative when no paint came
};

std::optional<ProbeTimes> ProbeOnce(const fs::path& probe) {
    const ScratchDirectory folder;
    ChildProcess child(probe, {}, folder.Path());
    const std::optional<ChildEnd> end = child.Wait(20s);
    if (!end || !end->ExitedWithZero()) return std::nullopt;
    std::istringstream out(ReadFile(folder.Path() / "stdout.txt"));
    std::string showWord, paintWord;
    double showMs = -1, paintMs = -1;
    if (!(out >> showWord >> showMs >> paintWord >> paintMs)) return std::nullopt;
    return ProbeTimes{showMs, paintMs};
}

StartupRuns RunStartups(const Settings& settings) {
    StartupRuns runs;
    for (int i = 0; i < settings.startupRuns; ++i) {
        const ScratchDirectory folder;
        ChildProcess version(settings.otbor, {"--version"}, folder.Path());
        const std::optional<ChildEnd> end = version.Wait(10s);
        if (end && end->ExitedWithZero()) {
            runs.versionMs.push_back(Milliseconds(end->wallTime));
        } else {
            ++runs.failures;
        }
    }
    for (int i = 0; i < settings.startupRuns; ++i) {
        const auto times = ProbeOnce(settings.startupProbe);
        if (!times) {
            ++runs.failures;
            continue;
        }
        runs.showMs.push_back(times->showMs);
        if (times->paintMs >= 0) runs.paintMs.push_back(times->paintMs);
    }
    return runs;
}

std::string MedianAndMax(const SampleSummary& summary, int decimals) {
    return Figure(summary.median, decimals, "") + " / " + Figure(summary.max, decimals, "мс");
}

std::string AtMost(double limit, int decimals, const std::string& unit) {
    return "≤ " + Figure(limit, decimals, unit);
}

double LargestMagnitude(const std::vector<double>& values) {
    double largest = 0;
    for (double value : values) {
        if (std::abs(value) > std::abs(largest)) largest = value;
    }
    return largest;
}

// The program's own complaints begin with its name; the toolkit's notes do not count,
// nor the notices of the bench's own set-up and those the run is meant to give.
std::vector<std::string> ProgramMessages(const std::string& errors,
                                         std::span<const char* const> runNotices) {
    std::vector<std::string> messages;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("otbor:") && !StartsWithAny(line, kSetUpNotices) &&
            !StartsWithAny(line, runNotices)) {
            messages.push_back(line);
        }
    }
    return messages;
}

std::string PageFaults(const std::optional<ChildEnd>& end) {
    if (!end) return "—";
    return std::to_string(end->usage.ru_minflt) + " / " + std::to_string(end->usage.ru_majflt);
}

void AddEnding(ReportTable& table, const std::optional<ChildEnd>& end, const std::string& errors,
               std::span<const char* const> runNotices = {}) {
    table.Add("Пиковая память (ru_maxrss)", end ? Figure(end->PeakResidentMb(), 1, "МБ") : "—",
              AtMost(kPeakMemoryMb, 0, "МБ"),
              ReportTable::Judge(end && end->PeakResidentMb() <= kPeakMemoryMb));
    table.Add("Ошибок страниц: без диска / с диска (ru_minflt / ru_majflt)", PageFaults(end));
    table.Add("Завершение по SIGTERM", end && end->ExitedWithZero() ? "код 0" : "не код 0", "код 0",
              ReportTable::Judge(end && end->ExitedWithZero()));
    const double exitMs = end ? Milliseconds(end->afterTerminate) : -1;
    table.Add("От SIGTERM до конца процесса", end ? Figure(exitMs, 1, "мс") : "—",
              AtMost(kExitMs, 0, "мс"), ReportTable::Judge(end && exitMs <= kExitMs));
    const std::vector<std::string> messages = ProgramMessages(errors, runNotices);
    table.Add("Сообщений «otbor:» в stderr",
              messages.empty() ? "0" : std::to_string(messages.size()) + ": " + messages.front(),
              "0", ReportTable::Judge(messages.empty()));
}

// The figures of one pulse run that its table and the side-by-side table give.
struct PulseSummary {
    SampleSummary width;
    SampleSummary plain;
    SampleSummary boundary;
    SampleSummary jitter;  // |distance of a plain start from the fitted line|
    double lastPlainStartMs = 0;
    double driftMsPerHour = 0;  // of the fitted period against the set one
};

PulseSummary SummarizeRun(const PulseRun& run) {
    const TraceFigures& figures = run.figures;
    PulseSummary summary;
    summary.width = Summarize(figures.pulseWidthErrors);
    summary.plain = Summarize(figures.plainStartErrors);
    summary.boundary = Summarize(figures.boundaryStartErrors);
    std::vector<double> distances;
    for (double residual : figures.plainStartResiduals) distances.push_back(std::abs(residual));
    summary.jitter = Summarize(distances);
    if (!figures.plainStartErrors.empty()) summary.lastPlainStartMs = figures.plainStartErrors.back();
    if (figures.fittedPeriodMs > 0) {
        summary.driftMsPerHour = (figures.fittedPeriodMs - kPeriodMs) / kPeriodMs * 3'600'000;
    }
    return summary;
}

void PrintPulseRun(const std::string& title, const PulseRun& run, const PulseTargets& targets) {
    const TraceFigures& figures = run.figures;
    const PulseSummary summary = SummarizeRun(run);
    const SampleSummary& width = summary.width;
    const SampleSummary& jitter = summary.jitter;
    const double drift = summary.lastPlainStartMs;

    ReportTable table(title);
    table.Add("Планирование: поток окна / поток клапана", run.policy);
    table.Add("Импульсов 1 → 0", std::to_string(width.count) + " за " +
                                     Figure(figures.firstToLastStartMs / 1000, 1, "с"));
    table.Add("Записей 0 вне импульсов (закрытый уровень периода, запуск, выход)",
              std::to_string(figures.closedLevelWrites));
    table.Add("Записей порта вне пар 1 → 0", std::to_string(figures.unpairedWrites), "0",
              ReportTable::Judge(figures.unpairedWrites == 0));
    table.Add("Ширина импульса − 713 мс: медиана", Figure(width.median, 3, "мс"),
              AtMost(targets.widthMedianMs, 1, "мс"),
              ReportTable::Judge(width.count > 0 && width.median <= targets.widthMedianMs));
    table.Add("Ширина импульса − 713 мс: p99", Figure(width.p99, 3, "мс"));
    table.Add("Ширина импульса − 713 мс: максимум", Figure(width.max, 3, "мс"),
              AtMost(targets.widthMaxMs, 1, "мс"),
              ReportTable::Judge(width.count > 0 && width.max <= targets.widthMaxMs));
    table.Add("Отсчёт начала периода", "от первого обычного такта, k × 2500 мс");
    table.Add("Начало периода, обычные такты (" + std::to_string(summary.plain.count) +
                  "): медиана",
              Figure(summary.plain.median, 3, "мс"));
    table.Add("Начало периода, обычные такты: наибольшее по модулю",
              Figure(LargestMagnitude(figures.plainStartErrors), 3, "мс"));
    table.Add("Начало периода, обычные такты: последнее (дрейф)", Figure(drift, 3, "мс"),
              "|…| " + AtMost(kDriftMs, 0, "мс"),
              ReportTable::Judge(summary.plain.count > 0 && std::abs(drift) <= kDriftMs));
    table.Add("От прямой a + k × b через обычные такты: медиана / максимум",
              MedianAndMax(jitter, 3), "макс. " + AtMost(targets.jitterMaxMs, 1, "мс"),
              ReportTable::Judge(jitter.count > 0 && jitter.max <= targets.jitterMaxMs));
    table.Add("Период по прямой b (дрейф за час)",
              Figure(figures.fittedPeriodMs, 4, "мс") + " (" +
                  Figure(summary.driftMsPerHour, 1, "мс/ч") + ")");
    const std::string boundaryLine = "Начало периода, такты границы цикла (" +
                                     std::to_string(summary.boundary.count) + "): медиана / максимум";
    if (targets.boundaryMaxMs) {
        table.Add(boundaryLine, MedianAndMax(summary.boundary, 3),
                  "макс. " + AtMost(*targets.boundaryMaxMs, 0, "мс"),
                  ReportTable::Judge(summary.boundary.count > 0 &&
                                     summary.boundary.max <= *targets.boundaryMaxMs));
    } else {
        table.Add(boundaryLine, MedianAndMax(summary.boundary, 3));
    }
    AddEnding(table, run.end, run.errors);
    table.Print();
}

// The three pulse runs in one table, the same figure of each run on one line.
void PrintSideBySide(const std::vector<std::pair<std::string, const PulseRun*>>& runs) {
    ReportTable table("Рядом: прогоны импульсов");
    std::vector<std::string> names, policies, widthMedians, widthMaxima, jitterMedians,
        jitterMaxima, drifts, memories, faults;
    for (const auto& [name, run] : runs) {
        const PulseSummary summary = SummarizeRun(*run);
        names.push_back(name);
        policies.push_back(run->policy);
        widthMedians.push_back(Figure(summary.width.median, 3, "мс"));
        widthMaxima.push_back(Figure(summary.width.max, 3, "мс"));
        jitterMedians.push_back(Figure(summary.jitter.median, 3, "мс"));
        jitterMaxima.push_back(Figure(summary.jitter.max, 3, "мс"));
        drifts.push_back(Figure(summary.driftMsPerHour, 1, "мс/ч"));
        memories.push_back(run->end ? Figure(run->end->PeakResidentMb(), 1, "МБ") : "—");
        faults.push_back(PageFaults(run->end));
    }
    table.Add("", names);
    table.Add("Планирование: поток окна / поток клапана", policies);
    table.Add("Ширина импульса − 713 мс: медиана", widthMedians);
    table.Add("Ширина импульса − 713 мс: максимум", widthMaxima);
    table.Add("Начало периода от прямой: медиана", jitterMedians);
    table.Add("Начало периода от прямой: максимум", jitterMaxima);
    table.Add("Дрейф периода за час", drifts);
    table.Add("Пиковая память (ru_maxrss)", memories);
    table.Add("Ошибок страниц: без диска / с диска", faults);
    table.Print();
}

void PrintStartupAndIdle(const StartupRuns& startups, const IdleRun& idle,
                         const Settings& settings) {
    const SampleSummary version = Summarize(startups.versionMs);
    const SampleSummary show = Summarize(startups.showMs);
    const SampleSummary paint = Summarize(startups.paintMs);
    const bool painted = paint.count > 0;
    const SampleSummary& shown = painted ? paint : show;
    const std::string shownEvent = painted ? "первого Paint" : "Show (Paint не пришёл)";

    ReportTable table("Запуск и простой");
    table.Add("otbor --version, весь процесс: медиана / максимум", MedianAndMax(version, 1));
    table.Add("От начала main до Show: медиана / максимум", MedianAndMax(show, 1));
    table.Add("От начала main до " + shownEvent + ": медиана", Figure(shown.median, 1, "мс"),
              AtMost(kStartupMs, 0, "мс"),
              ReportTable::Judge(shown.count > 0 && shown.median <= kStartupMs));
    table.Add("От начала main до " + shownEvent + ": максимум", Figure(shown.max, 1, "мс"),
              AtMost(kStartupMs, 0, "мс"),
              ReportTable::Judge(shown.count > 0 && shown.max <= kStartupMs));
    table.Add("Неудачных запусков", std::to_string(startups.failures), "0",
              ReportTable::Judge(startups.failures == 0));
    table.Add(
        "ЦП в простое, " + std::to_string(settings.idleSeconds) + " с после прогрева",
        Figure(idle.idleCpuPercent, 3, "% ядра"), AtMost(kIdleCpuPercent, 1, "% ядра"),
        ReportTable::Judge(idle.warmUpCpu.count() >= 0 && idle.idleCpuPercent <= kIdleCpuPercent));
    table.Add("ЦП за первые " + std::to_string(kIdleWarmUp.count()) + " с (запуск)",
              Figure(Milliseconds(idle.warmUpCpu), 1, "мс"));
    if (idle.end) {
        const double percent =
            100.0 * Milliseconds(idle.end->CpuTime()) / Milliseconds(idle.end->wallTime);
        table.Add("ЦП за весь прогон с запуском (wait4: utime+stime)",
                  Figure(percent, 3, "% ядра"));
    }
    table.Add("Открытий клапана в простое", std::to_string(idle.openings), "0",
              ReportTable::Judge(idle.openings == 0));
    // One closed level a period, the one at start and the close at exit.
    const int periods = idle.end ? static_cast<int>(Milliseconds(idle.end->wallTime) / kPeriodMs) : 0;
    table.Add("Записей закрытого уровня в простое", std::to_string(idle.closedLevels),
              "≥ " + std::to_string(periods) + " (одна за период)",
              ReportTable::Judge(idle.end && idle.closedLevels >= periods));
    AddEnding(table, idle.end, idle.errors, kIdleRunNotices);
    table.Print();
}

std::optional<Settings> ReadSettings(int argc, char* argv[]) {
    Settings settings;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        const bool hasValue = i + 1 < argc;
        if (word == "--pulse-seconds" && hasValue) {
            settings.pulseSeconds = std::atoi(argv[++i]);
        } else if (word == "--idle-seconds" && hasValue) {
            settings.idleSeconds = std::atoi(argv[++i]);
        } else {
            paths.push_back(word);
        }
    }
    if (paths.empty() || paths.size() > 2) return std::nullopt;
    settings.otbor = fs::absolute(paths[0]);
    settings.startupProbe = paths.size() == 2 ? fs::absolute(paths[1])
                                              : fs::read_symlink("/proc/self/exe").parent_path() /
                                                    "otbor_startup_probe";
    return settings;
}

}  // namespace
}  // namespace otbor

int main(int argc, char* argv[]) {
    using namespace otbor;
    const std::optional<Settings> settings = ReadSettings(argc, argv);
    if (!settings) {
        std::fprintf(stderr,
                     "Использование: %s OTBOR [ПРОБА_ЗАПУСКА] [--pulse-seconds N] "
                     "[--idle-seconds N]\n",
                     argv[0]);
        return 2;
    }
    std::printf("Программа целиком: %s, импульсы %d с на прогон, простой %d с\n\n",
                settings->otbor.c_str(), settings->pulseSeconds, settings->idleSeconds);
    std::fflush(stdout);

    const StartupRuns startups = RunStartups(*settings);

    // Both programs sleep nearly all the time, so the idle one may share the quiet run.
    std::future<IdleRun> idle = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(kIdleStagger);
        return RunIdle(*settings);
    });
    const PulseRun quiet = RunPulses(*settings, true);
    const IdleRun idleRun = idle.get();

    // The spinners run at the ordinary policy, so the valve's real-time thread is ahead
    // of them; without the right to a priority it waits its turn among them.
    PulseRun loaded, withoutPriority;
    int busyThreads = 0;
    {
        const BusyCores busy;
        busyThreads = busy.Count();
        loaded = RunPulses(*settings, true);
        withoutPriority = RunPulses(*settings, false);
    }

    const std::string busyTitle =
        "Все ядра заняты: " + std::to_string(busyThreads) + " крутящихся потоков";
    PrintStartupAndIdle(startups, idleRun, *settings);
    PrintPulseRun("Машина свободна", quiet, kIdleTargets);
    PrintPulseRun(busyTitle, loaded, kRealtimeLoadedTargets);
    PrintPulseRun(busyTitle + ", без права на приоритет", withoutPriority, kLoadedTargets);
    PrintSideBySide({{"свободна", &quiet},
                     {"ядра заняты", &loaded},
                     {"ядра заняты, без приоритета", &withoutPriority}});
    return 0;
}
