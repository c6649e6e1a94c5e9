#include "report/report_window.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

#include "report/controller_windows.h"
#include "report/event_label.h"
#include "report/read_out.h"
#include "report/run_title.h"
#include "report/skipped_lines.h"
#include "report/time_range.h"

namespace otbor {
namespace {

// An event this many pixels from the pointer is near enough to read out.
constexpr double kEventReachPixels = 4;
// Room for "прогон 12" where there is some; on the narrowest screens the lists still fit.
constexpr int kPickerLetters = 5;
constexpr int kPickerWidest = 200;

QComboBox* Picker(const QString& name) {
    auto* picker = new QComboBox;
    picker->setAccessibleName(name);
    picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    picker->setMinimumContentsLength(kPickerLetters);
    picker->setMaximumWidth(kPickerWidest);
    return picker;
}

}  // namespace

ReportWindow::ReportWindow(const ReportOptions& options)
    : options_(options),
      chart_(new ReportChart),
      view_(new ChartView(&scene_, chart_,
                          [this](double seconds, double secondsPerPixel) { return ReadOutAt(seconds, secondsPerPixel); })),
      runs_(Picker("Прогон")),
      comparison_(Picker("Сравнить объем с прогоном")),
      wholeTemperatures_(new QPushButton("Вся &шкала")),
      wholeRun_(new QPushButton("&Весь прогон")),
      moveHint_(new QLabel("Окно otbor стоит посередине экрана: отодвиньте его к краю, и графики займут место "
                           "рядом с ним")),
      follower_(options.log) {
    setWindowTitle("Ход отбора — otbor-report");
    scene_.addItem(chart_);

    wholeTemperatures_->setCheckable(true);
    wholeTemperatures_->setAccessibleName("Вся шкала температур");
    wholeTemperatures_->setToolTip("Шкала насадки во весь диапазон, с прогревом, или около порога и допуска");
    wholeRun_->setAccessibleName("Весь прогон");
    wholeRun_->setToolTip("Весь прогон на оси времени (то же — двойной щелчок по графику)");
    auto* runLabel = new QLabel("&Прогон:");
    runLabel->setBuddy(runs_);
    auto* comparisonLabel = new QLabel("&Сравнить с:");
    comparisonLabel->setBuddy(comparison_);
    runs_->setToolTip("Прогон на графике: последний (идущий) или любой из журнала");
    comparison_->setToolTip("Прогон, чей объем всего показан рядом с объемом показанного");

    // A tool bar: in a window narrower than its controls, the last of them go into the
    // menu of its » button.
    auto* bar = new QToolBar;
    bar->setAccessibleName("Прогон и шкалы");
    for (const auto& [label, picker] : {std::pair{runLabel, runs_}, std::pair{comparisonLabel, comparison_}}) {
        bar->addWidget(label);
        bar->addWidget(picker);
    }
    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    bar->addWidget(wholeTemperatures_);
    bar->addWidget(wholeRun_);
    moveHint_->setWordWrap(true);
    moveHint_->setContentsMargins(6, 2, 6, 2);
    moveHint_->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(moveHint_);
    layout->addWidget(view_, 1);

    connect(runs_, &QComboBox::activated, this, &ReportWindow::Redraw);
    connect(comparison_, &QComboBox::activated, this, &ReportWindow::Redraw);
    connect(wholeTemperatures_, &QPushButton::toggled, this, [this](bool whole) { chart_->ShowWholeTemperatureRange(whole); });
    connect(wholeRun_, &QPushButton::clicked, this, [this] { chart_->ShowWholeRun(); });

    beside_ = std::make_unique<BesideController>(*this, *moveHint_, ControllerWindows::OfThisDesktop());
    beside_->Place();
    connect(&follower_, &LogFollower::Changed, this, &ReportWindow::Redraw);
    Redraw();
    follower_.Start();
}

// Only a new run changes the lists: the operator's open list stays as it is meanwhile.
void ReportWindow::OfferRuns(const std::vector<int>& runs) {
    if (offeredRuns_ == runs) return;
    offeredRuns_ = runs;
    const int picked = runs_->currentData().toInt();
    const int compared = comparison_->currentData().toInt();
    runs_->clear();
    comparison_->clear();
    comparison_->addItem("нет", 0);
    runs_->addItem("последний", 0);
    for (const int run : runs) {
        runs_->addItem(QString("прогон %1").arg(run), run);
        comparison_->addItem(QString("прогон %1").arg(run), run);
    }
    runs_->setCurrentIndex(std::max(0, runs_->findData(picked)));
    comparison_->setCurrentIndex(std::max(0, comparison_->findData(compared)));
}

void ReportWindow::Redraw() {
    const LogReader& reader = follower_.Reader();
    const std::vector<LogEntry>& records = reader.Records();
    const std::vector<ReportRow> rows = BuildReportRows(records, reader.Events());
    OfferRuns(RunsInRange(rows, options_.range));
    const int picked = runs_->currentData().toInt();
    shownRows_ = picked == 0 ? LatestRunInRange(rows, options_.range) : RunInRange(rows, picked, options_.range);
    ChartExtras extras;
    if (const int compared = comparison_->currentData().toInt(); compared != 0)
        extras.comparison = RunInRange(rows, compared, options_.range);
    shownEvents_ = ChartEventsOfRun(reader, rows, shownRows_, options_.range);
    extras.events = shownEvents_;

    chart_->Show(records, shownRows_, QString::fromStdString(Title()), extras);
    view_->RefreshReadOut();  // the record under the pointer may be a new one

    if (const std::optional<std::string> refusal = refusalTold_.Note(follower_.Refusal()))
        std::fputs(("otbor-report: журнал " + options_.log.string() + " не читается: " + *refusal + "\n").c_str(), stderr);

    const std::size_t skipped = reader.SkippedLines();
    if (skipped > skippedLinesTold_) std::fputs(SkippedLinesText(options_.log, skipped).c_str(), stderr);
    skippedLinesTold_ = skipped;
}

std::string ReportWindow::Title() const {
    if (!follower_.Refusal().empty()) return RefusedLogTitle(options_.log, follower_.Refusal());
    if (!follower_.LogFound()) return AwaitedLogTitle(options_.log);
    return RunTitle(options_.log.filename().string(), shownRows_);
}

std::optional<ReadOut> ReportWindow::ReadOutAt(double seconds, double secondsPerPixel) const {
    const ReportRow* row = NearestRow(shownRows_, seconds);
    if (row == nullptr) return std::nullopt;
    std::vector<const ChartEvent*> nearby;
    for (const ChartEvent& event : shownEvents_) {
        if (std::abs(event.seconds - seconds) <= kEventReachPixels * secondsPerPixel) nearby.push_back(&event);
    }
    return ReadOut{row->seconds, ReadOutText(follower_.Reader().Records()[row->record], *row, nearby)};
}

}  // namespace otbor
