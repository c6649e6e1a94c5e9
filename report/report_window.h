#pragma once

#include <QGraphicsScene>
#include <QWidget>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/refusal_once.h"
#include "report/beside_controller.h"
#include "report/chart_view.h"
#include "report/log_follower.h"
#include "report/report_chart.h"
#include "report/report_command_line.h"
#include "report/report_rows.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace otbor {

// The chart of the run, kept beside the controller's window (never over it): it
// follows the log and redraws from the records in memory whenever one arrives. The
// operator picks the run (the latest, the live one, by default) and another to compare
// its volume with.
class ReportWindow : public QWidget {
public:
    explicit ReportWindow(const ReportOptions& options);

    const ReportChart& Chart() const { return *chart_; }
    const LogFollower& Follower() const { return follower_; }
    ChartView& View() { return *view_; }
    QComboBox& RunPicker() { return *runs_; }
    QComboBox& ComparisonPicker() { return *comparison_; }
    const QLabel& MoveHint() const { return *moveHint_; }

private:
    void Redraw();
    void OfferRuns(const std::vector<int>& runs);
    std::string Title() const;
    std::optional<ReadOut> ReadOutAt(double seconds, double secondsPerPixel) const;

    ReportOptions options_;
    QGraphicsScene scene_;
    ReportChart* chart_;  // owned by the scene
    ChartView* view_;
    QComboBox* runs_;
    QComboBox* comparison_;
    QPushButton* wholeTemperatures_;
    QPushButton* wholeRun_;
    QLabel* moveHint_;
    LogFollower follower_;
    std::unique_ptr<BesideController> beside_;
    std::optional<std::vector<int>> offeredRuns_;  // none before the first look at the log
    std::vector<ReportRow> shownRows_;
    std::vector<ChartEvent> shownEvents_;
    std::size_t skippedLinesTold_ = 0;
    RefusalOnce refusalTold_;
};

}  // namespace otbor
