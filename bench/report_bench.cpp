// otbor-report on a week of running at the shortest cycle (5 + 1 periods of 2.5 s, about
// 40,000 records), on one core (taskset -c 0): the program reading the log and writing
// the PNG, and the live window on the same log — how soon it has painted, its memory,
// how soon a record the controller appends is drawn and what it uses between records.
// The window is watched from outside, as the operator meets it: it has painted when its
// CPU time stops growing. Fails when a figure misses its target.
//   otbor_report_bench PATH/TO/otbor-report

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/child_process.h"
#include "bench/report_table.h"
#include "bench/sample_run.h"
#include "bench/sample_summary.h"
#include "controller/text_forms.h"
#include "storage/log_record.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// 168 hours at one record per 15 s (six periods of 2.5 s) make 40,320 records. NextRecord counts
// on from the same constant, so the length of the log and the times of the appended records change
// together.
constexpr double kWeekHours = 7 * 24;
// Odd, so a median is a measured sample: with five runs it is the third smallest, and two slow
// starts do not move it.
constexpr int kRuns = 5;
constexpr int kAppendedRecords = 5;
constexpr double kChartLimitSeconds = 2;
constexpr double kPaintedLimitSeconds = 1.5;
constexpr double kWindowMemoryLimitMb = 200;
constexpr double kRecordLimitMs = 100;
constexpr double kIdleLimitMs = 1;  // nothing but the clock's grain
// Without CPU for this long the window has done all it had to.
constexpr auto kQuiet = 500ms;
// Less than kIdleLimitMs of CPU time in these 3 s is under 0.034 % of the core.
constexpr auto kIdleStretch = 3s;
// LastWork notices growth only at a poll, so times taken from it are coarse by at least this much;
// it has to stay small beside kRecordLimitMs.
constexpr auto kPoll = 1ms;

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// Arguments for taskset: {"mylog.log"} becomes -c 0 PROGRAM mylog.log. taskset replaces itself
// with the program instead of starting a second process, so the CPU time, memory and signals of
// the child are the program's own.
std::vector<std::string> OnCoreZero(const fs::path& program, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"-c", "0", program.string()});
    return arguments;
}

struct ChartFigures {
    otbor::SampleSummary wall;
    double peakMb = 0;
};

// Runs the chart kRuns times, one after another. A run that outlasts 60 s, ends with another
// status than zero or is followed by no week.png voids the whole set, so the median never rests on
// fewer samples. The memory figure is the largest over the runs, not a median.
std::optional<ChartFigures> ChartFile(const fs::path& program, const fs::path& folder) {
    ChartFigures figures;
    std::vector<double> wall;
    for (int run = 0; run < kRuns; ++run) {
        otbor::ChildProcess child("/usr/bin/taskset", OnCoreZero(program, {"mylog.log", "--chart", "week.png"}),
                                  folder);
        const std::optional<otbor::ChildEnd> end = child.Wait(60s);
        if (!end || !end->ExitedWithZero() || !fs::exists(folder / "week.png")) return std::nullopt;
        wall.push_back(Seconds(end->wallTime));
        figures.peakMb = std::max(figures.peakMb, end->PeakResidentMb());
    }
    figures.wall = otbor::Summarize(wall);
    return figures;
}

// The moment the child's CPU time last grew, once it has not grown for kQuiet; nothing
// when it is gone or still busy after `limit`.
std::optional<Clock::time_point> LastWork(const otbor::ChildProcess& child, Clock::time_point since,
                                          Clock::duration limit) {
    // The total is compared with the previous poll's, so CPU time used before this call does not
    // count as new work.
    std::chrono::nanoseconds used = child.CpuTimeSoFar();
    Clock::time_point last = since;
    // The quiet stretch has to fit inside `limit` too: with 10 s, work must stop by about 9.5 s to
    // give a result.
    while (Clock::now() - since < limit) {
        std::this_thread::sleep_for(kPoll);
        const std::chrono::nanoseconds now = child.CpuTimeSoFar();
        if (now.count() < 0) return std::nullopt;
        if (now != used) {
            used = now;
            last = Clock::now();
        } else if (Clock::now() - last >= kQuiet) {
            // Returns the moment of the last growth, not the present one, so the wait of kQuiet
            // stays out of the figure: work last seen 40 ms after `since` gives 40 ms although the
            // call took about 540.
            return last;
        }
    }
    return std::nullopt;
}

// Records that go on from the end of the sample week in the same run.
std::string NextRecord(int index) {
    otbor::ControlState state;
    state.T3 = "21.5";
    // The time is in days and steps by 15 s, the sample's own spacing: index 0 gives (604800 + 15)
    // / 86400, about 7.00017.
    state.La = otbor::TimeForm((kWeekHours * 3600 + 15.0 * (index + 1)) / 86400);
    state.ml = "999999";
    return otbor::LogRecord(state);
}

// recordMs and idleMs stay 0 unless WindowRun was told to append, and 0 would meet both limits, so
// judge them only from such a run.
struct WindowFigures {
    double paintedSeconds = 0;
    double recordMs = 0;
    double idleMs = 0;
    double peakMb = 0;
    bool endedWithZero = false;
};

// One life of the window: start, wait until it is quiet, optionally measure it idle and then with
// new records, and end it. Nothing is returned when it fails to settle or to end in time; a
// non-zero exit status is still a result, kept in endedWithZero.
std::optional<WindowFigures> WindowRun(const fs::path& program, const fs::path& folder, bool appendRecords) {
    WindowFigures figures;
    otbor::ChildProcess child("/usr/bin/taskset", OnCoreZero(program, {"mylog.log"}), folder);
    const Clock::time_point started = Clock::now();
    const std::optional<Clock::time_point> painted = LastWork(child, started, 60s);
    if (!painted) return std::nullopt;
    figures.paintedSeconds = Seconds(*painted - started);

    if (appendRecords) {
        // Idle use is measured before the first append, while the log stands still; afterwards the
        // drawing of records would be counted in.
        const std::chrono::nanoseconds before = child.CpuTimeSoFar();
        std::this_thread::sleep_for(kIdleStretch);
        figures.idleMs = std::chrono::duration<double, std::milli>(child.CpuTimeSoFar() - before).count();

        std::vector<double> drawn;
        for (int i = 0; i < kAppendedRecords; ++i) {
            const Clock::time_point appended = Clock::now();
            // The stream is a temporary, so the record is flushed and the file closed at the end
            // of this statement, before LastWork starts to watch. The clock was read earlier, so
            // the write itself is part of the figure.
            std::ofstream(folder / "mylog.log", std::ios::binary | std::ios::app) << NextRecord(i);
            const std::optional<Clock::time_point> done = LastWork(child, appended, 10s);
            if (!done) return std::nullopt;
            drawn.push_back(Seconds(*done - appended) * 1000);
        }
        figures.recordMs = otbor::Summarize(drawn).median;
    }
    // Peak memory comes with the child's end, so it covers the appended records as well as the
    // first painting.
    const std::optional<otbor::ChildEnd> end = child.Terminate(10s);
    if (!end) return std::nullopt;
    figures.endedWithZero = end->ExitedWithZero();
    figures.peakMb = end->PeakResidentMb();
    return figures;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fputs("Использование: otbor_report_bench ПУТЬ/К/otbor-report\n", stderr);
        return 2;
    }
    const fs::path program = fs::absolute(argv[1]);
    const otbor::testing::ScratchDirectory folder;
    const auto made = Clock::now();
    const std::string log = otbor::SampleRunLog(kWeekHours, folder.Path());
    std::size_t records = 0;
    // Each comparison adds 0 or 1, so this counts line ends, one per record.
    for (const char c : log) records += c == '\n';
    const double madeSeconds = Seconds(Clock::now() - made);

    otbor::testing::WriteFile(folder / "mylog.log", log);
    const std::optional<ChartFigures> chart = ChartFile(program, folder.Path());
    std::vector<double> painted;
    std::optional<WindowFigures> window;
    for (int run = 0; run < kRuns; ++run) {
        // The last run appends to this file, so each window is given the log afresh and every
        // start reads the same content.
        otbor::testing::WriteFile(folder / "mylog.log", log);
        // Only the last run appends and idles; the earlier ones contribute nothing but their
        // painting time.
        const bool last = run == kRuns - 1;
        const std::optional<WindowFigures> figures = WindowRun(program, folder.Path(), last);
        if (!figures) break;
        painted.push_back(figures->paintedSeconds);
        // Set only when the last run succeeds. A failure in any run leaves the loop with `window`
        // empty, which the check below catches, so past it `painted` holds kRuns samples.
        if (last) window = figures;
    }
    if (!chart || !window) {
        std::fputs("otbor-report не записал график или окно не успокоилось\n", stderr);
        return 1;
    }
    const otbor::SampleSummary paint = otbor::Summarize(painted);

    otbor::ReportTable table("otbor-report, журнал недели на одном ядре (" + std::to_string(records) +
                             " записей, " + otbor::Figure(static_cast<double>(log.size()) / 1e6, 1, "МБ") +
                             ", составлен за " + otbor::Figure(madeSeconds, 1, "с") + ")");
    using otbor::Figure;
    using otbor::ReportTable;
    table.Add("--chart week.png: медиана / наибольшее (" + std::to_string(kRuns) + " запусков)",
              Figure(chart->wall.median, 2, "") + " / " + Figure(chart->wall.max, 2, "с"),
              "≤ " + Figure(kChartLimitSeconds, 1, "с"), ReportTable::Judge(chart->wall.median <= kChartLimitSeconds));
    table.Add("--chart week.png: пиковая память", Figure(chart->peakMb, 0, "МБ"));
    table.Add("Окно нарисовано после запуска: медиана / наибольшее (" + std::to_string(paint.count) + " запусков)",
              Figure(paint.median, 2, "") + " / " + Figure(paint.max, 2, "с"),
              "≤ " + Figure(kPaintedLimitSeconds, 1, "с"), ReportTable::Judge(paint.median <= kPaintedLimitSeconds));
    table.Add("Окно: пиковая память", Figure(window->peakMb, 0, "МБ"), "≤ " + Figure(kWindowMemoryLimitMb, 0, "МБ"),
              ReportTable::Judge(window->peakMb <= kWindowMemoryLimitMb));
    table.Add("Окно: новая запись нарисована, медиана (" + std::to_string(kAppendedRecords) + " записей)",
              Figure(window->recordMs, 0, "мс"), "≤ " + Figure(kRecordLimitMs, 0, "мс"),
              ReportTable::Judge(window->recordMs <= kRecordLimitMs));
    // The target reads 0 ms, but anything below kIdleLimitMs passes.
    table.Add("Окно: процессор между записями за " + Figure(Seconds(kIdleStretch), 0, "с"),
              Figure(window->idleMs, 1, "мс"), "0 мс", ReportTable::Judge(window->idleMs < kIdleLimitMs));
    table.Add("Окно: конец по SIGTERM", window->endedWithZero ? "статус 0" : "не 0", "статус 0",
              ReportTable::Judge(window->endedWithZero));
    table.Print();

    // The same conditions as the verdicts in the table, combined for the exit status: 0 when all
    // are met, 1 otherwise. A limit changed in one place must change in the other, or the printed
    // verdicts and the status disagree.
    const bool met = chart->wall.median <= kChartLimitSeconds && paint.median <= kPaintedLimitSeconds &&
                     window->peakMb <= kWindowMemoryLimitMb && window->recordMs <= kRecordLimitMs &&
                     window->idleMs < kIdleLimitMs && window->endedWithZero;
    return met ? 0 : 1;
}
