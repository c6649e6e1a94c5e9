#pragma once

#include <QGraphicsWidget>
#include <QList>
#include <QPointF>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "report/event_label.h"
#include "report/report_rows.h"
#include "report/time_view.h"
#include "storage/log_reader.h"

class QAbstractSeries;
class QAreaSeries;
class QChart;
class QFont;
class QGraphicsItem;
class QGraphicsPathItem;
class QGraphicsRectItem;
class QGraphicsSimpleTextItem;
class QLineSeries;
class QScatterSeries;
class QValueAxis;
class QXYSeries;

namespace otbor {

class ChartTitle;
class GappedLine;
class PanelLegend;

// What the chart shows beside the run's records.
struct ChartExtras {
    std::vector<ChartEvent> events;
    // Another run, whose total volume is drawn beside the shown one's.
    std::vector<ReportRow> comparison;
};

// The run in three panels over one time axis: the temperatures with their thresholds
// and the tolerance band, the valve's open time with the cycles closed and why, and the
// volume with the take-off rate; the operator's notes and the program's events mark the
// time axis of all three. The live window and the chart files draw this same item.
class ReportChart : public QGraphicsWidget {
public:
    ReportChart();
    ~ReportChart() override;

    // Shows `rows` (of one run) of `records`, replacing what was shown. The same run
    // shown again keeps the operator's zoom, following it while it reaches the end.
    void Show(const std::vector<LogEntry>& records, const std::vector<ReportRow>& rows, const QString& title,
              const ChartExtras& extras = {});

    // The least height at which every name, unit and figure has its room at `width`.
    qreal MinimumHeightFor(qreal width) const;

    // The stretch of time in view; the three panels share it.
    const TimeView& View() const { return view_; }
    void ZoomAt(const QPointF& position, double factor);
    void PanByPixels(qreal pixels);
    void ShowWholeRun();

    // By default the packing's panel spans its threshold and tolerance with a degree to
    // spare, where the take-off is regulated; the whole range shows the warm-up too.
    void ShowWholeTemperatureRange(bool whole);
    bool WholeTemperatureRange() const { return wholeTemperatures_; }

    // The operating time under a position of this item, when it lies over the panels.
    std::optional<double> SecondsAt(const QPointF& position) const;
    // How many seconds of operating time one pixel of the time axis spans.
    double SecondsPerPixel() const;
    // A read-out at `position`: a line over the panels at `seconds`, and `text` beside.
    void ShowReadOut(const QPointF& position, double seconds, const QString& text);
    void HideReadOut();
    QString ReadOut() const;

    // Every series of the three panels, for a look at what is drawn. The temperatures
    // are drawn in pieces, broken where a channel had no reading; their series only
    // stand for them in the legend.
    QList<QAbstractSeries*> AllSeries() const;
    const std::vector<QList<QPointF>>& PackingPieces() const;
    const std::vector<QList<QPointF>>& DephlegmatorPieces() const;
    QString Title() const;
    QRectF TemperaturePlotArea() const;
    // The panels in their order, each with its legend, and their markers' labels, for a
    // look at what is laid out where.
    std::vector<const QChart*> Panels() const;
    std::vector<const PanelLegend*> Legends() const;
    std::vector<const QGraphicsSimpleTextItem*> MarkerLabels() const;

protected:
    void resizeEvent(QGraphicsSceneResizeEvent* event) override;

private:
    struct Marker {
        double seconds;  // operating time
        QString label;
        QString tip;
        bool event;   // the program's, not the operator's note
    };
    struct Drawn;  // every series' points over the whole run, x in seconds

    void ApplyView();
    void SetValueRanges();
    void SetTimeRanges();
    void FitLegends();
    void AlignPlotAreas();
    void PlaceMarkers();
    void PlaceStageBands(QChart* chart, QAbstractSeries* series, const QRectF& area, const QFont& font);

    ChartTitle* title_;
    QChart* temperatures_;
    QChart* openTime_;
    QChart* volumes_;
    std::array<PanelLegend*, 3> legends_;  // of the three panels, in their order

    QLineSeries* packing_;
    QLineSeries* packingThreshold_;
    QLineSeries* bandLower_;
    QLineSeries* bandUpper_;
    QAreaSeries* band_;
    QLineSeries* packingOnRight_;
    QLineSeries* dephlegmator_;
    QLineSeries* dephlegmatorThreshold_;
    QLineSeries* openTimeSteps_;
    QLineSeries* openTimeMean_;
    std::vector<QScatterSeries*> closedMarks_;  // one a reason, in the order of Closure
    QLineSeries* totalVolume_;
    QLineSeries* comparisonVolume_;
    QLineSeries* takeOffRate_;
    QLineSeries* takeOffRateMean_;

    QValueAxis* packingAxis_;
    QValueAxis* dephlegmatorAxis_;
    QValueAxis* openTimeAxis_;
    QValueAxis* volumeAxis_;
    QValueAxis* rateAxis_;
    std::vector<QValueAxis*> timeAxes_;

    GappedLine* packingLine_;  // owned by its panel, as every item here
    GappedLine* packingOnRightLine_;
    GappedLine* dephlegmatorLine_;

    std::unique_ptr<Drawn> drawn_;
    double secondsPerUnit_ = 60;  // of the time axis: minutes or hours
    TimeView view_;
    std::optional<std::size_t> shownRun_;  // the first record of the run shown
    bool wholeTemperatures_ = false;
    double bandLow_ = 0, bandHigh_ = 1;        // the packing's regulation, with a degree to spare
    double packingLow_ = 0, packingHigh_ = 1;  // all the packing's readings and thresholds
    double rightLow_ = 0, rightHigh_ = 1;      // the dephlegmator's, and the packing's warm-up
    double volumeHigh_ = 1, rateHigh_ = 1;
    bool roomy_ = true;                        // room for every tick and the larger type

    std::vector<Marker> markers_;
    std::vector<QGraphicsItem*> markerItems_;
    QGraphicsPathItem* cursor_;
    QGraphicsRectItem* readOutBox_;
    QGraphicsSimpleTextItem* readOutText_;
};

}  // namespace otbor
