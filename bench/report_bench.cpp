// otbor-report on a week of running at the shortest cycle (5 + 1 periods of 2.5 s, about
// 40,000 records): the whole program reading the log and writing the PNG on one core
// (taskset -c 0), its peak memory, and the live window's work when one record arrives.
// Fails when the median run takes more than 2 s.
//   otbor_report_bench PATH/TO/otbor-report

#include <QApplication>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/child_process.h"
#include "bench/sample_run.h"
#include "bench/sample_summary.h"
#include "report/log_follower.h"
#include "report/report_chart.h"
#include "report/report_rows.h"
#include "report/time_range.h"
#include "storage/log_record.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kWeekHours = 7 * 24;
constexpr int kRuns = 5;
constexpr double kLimitSeconds = 2;

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

struct ProgramFigures {
    otbor::SampleSummary wall;
    double peakMb = 0;
    bool failed = false;
};

ProgramFigures ChartOnOneCore(const fs::path& program, const fs::path& folder) {
    ProgramFigures figures;
    std::vector<double> wall;
    for (int run = 0; run < kRuns; ++run) {
        otbor::ChildProcess child("/usr/bin/taskset",
                                  {"-c", "0", program.string(), "mylog.log", "--chart", "week.png"}, folder);
        const std::optional<otbor::ChildEnd> end = child.Wait(std::chrono::seconds(60));
        if (!end || !end->ExitedWithZero() || !fs::exists(folder / "week.png")) {
            figures.failed = true;
            return figures;
        }
        wall.push_back(Seconds(end->wallTime));
        figures.peakMb = std::max(figures.peakMb, end->PeakResidentMb());
    }
    figures.wall = otbor::Summarize(wall);
    return figures;
}

// What the live window does when the controller appends a record: read the new bytes,
// place the records again and redraw the chart.
void OneRecordArrives(const fs::path& log) {
    otbor::LogFollower follower(log);
    otbor::ReportChart* chart = new otbor::ReportChart;
    QGraphicsScene scene(0, 0, 1600, 900);
    scene.addItem(chart);
    chart->setGeometry(scene.sceneRect());
    const auto redraw = [&] {
        const auto& records = follower.Reader().Records();
        chart->Show(records, otbor::LatestRunInRange(otbor::BuildReportRows(records), {}), "bench");
        QImage image(1600, 900, QImage::Format_RGB32);
        QPainter painter(&image);
        scene.render(&painter);
    };
    follower.Start();
    redraw();
    const std::uint64_t before = follower.BytesRead();

    otbor::ControlState state;
    state.La = "23:59:59";
    const std::string record = otbor::LogRecord(state);
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        std::ofstream(log, std::ios::binary | std::ios::app) << record;
        const auto start = Clock::now();
        follower.Look();
        redraw();
        times.push_back(Seconds(Clock::now() - start));
    }
    const otbor::SampleSummary summary = otbor::Summarize(times);
    std::printf("Окно, пришла одна запись: медиана %.3f с, прочитано байт %llu (запись %zu байт)\n",
                summary.median, static_cast<unsigned long long>((follower.BytesRead() - before) / kRuns),
                record.size());
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fputs("Использование: otbor_report_bench ПУТЬ/К/otbor-report\n", stderr);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    const otbor::testing::ScratchDirectory folder;
    const auto made = Clock::now();
    const std::string log = otbor::SampleRunLog(kWeekHours, folder.Path());
    otbor::testing::WriteFile(folder / "mylog.log", log);
    std::size_t records = 0;
    for (const char c : log) records += c == '\n';
    std::printf("Журнал недели: %zu строк, %.1f МБ (составлен за %.1f с)\n", records,
                static_cast<double>(log.size()) / 1e6, Seconds(Clock::now() - made));

    const ProgramFigures figures = ChartOnOneCore(fs::absolute(argv[1]), folder.Path());
    if (figures.failed) {
        std::fputs("otbor-report не записал график\n", stderr);
        return 1;
    }
    std::printf("otbor-report --chart week.png на одном ядре: медиана %.2f с, наибольшее %.2f с, "
                "пиковая память %.0f МБ (%d запусков)\n",
                figures.wall.median, figures.wall.max, figures.peakMb, figures.wall.count);
    OneRecordArrives(folder / "mylog.log");
    if (figures.wall.median > kLimitSeconds) {
        std::fprintf(stderr, "Медиана больше %.0f с\n", kLimitSeconds);
        return 1;
    }
    return 0;
}
