#pragma once

#include <QGraphicsScene>
#include <QGraphicsView>

#include <cstddef>

#include "report/log_follower.h"
#include "report/report_command_line.h"

namespace otbor {

class ReportChart;

// The chart of the run, kept beside the controller: it follows the log and redraws
// from the records in memory whenever one arrives.
class ReportWindow : public QGraphicsView {
public:
    explicit ReportWindow(const ReportOptions& options);

    const ReportChart& Chart() const { return *chart_; }
    const LogFollower& Follower() const { return follower_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Redraw();

    ReportOptions options_;
    QGraphicsScene scene_;
    ReportChart* chart_;  // owned by the scene
    LogFollower follower_;
    std::size_t skippedLinesTold_ = 0;
};

}  // namespace otbor
