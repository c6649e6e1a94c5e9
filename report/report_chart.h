#pragma once

#include <QGraphicsWidget>
#include <QList>
#include <QPointF>
#include <QString>

#include <vector>

#include "report/report_rows.h"
#include "storage/log_reader.h"

class QAbstractSeries;
class QAreaSeries;
class QChart;
class QGraphicsItem;
class QLineSeries;
class QScatterSeries;
class QValueAxis;

namespace otbor {

class GappedLine;

// The run in three panels over one time axis: the temperatures with their thresholds
// and the tolerance band, the valve's open time with the cycles closed for safety, and
// the volume with the take-off rate; the operator's notes mark the time axis of all
// three. The live window and the chart files draw this same item.
class ReportChart : public QGraphicsWidget {
public:
    ReportChart();

    // Shows `rows` (of one run) of `records`, replacing what was shown.
    void Show(const std::vector<LogEntry>& records, const std::vector<ReportRow>& rows,
              const QString& title);

    // Every series of the three panels, for a look at what is drawn. The temperatures
    // are drawn in pieces, broken where a channel had no reading; their series only
    // stand for them in the legend.
    QList<QAbstractSeries*> AllSeries() const;
    const std::vector<QList<QPointF>>& PackingPieces() const;
    const std::vector<QList<QPointF>>& DephlegmatorPieces() const;
    QString Title() const;

protected:
    void resizeEvent(QGraphicsSceneResizeEvent* event) override;

private:
    struct Note {
        double time;  // in the time axis' unit
        QString label;
    };

    void AlignPlotAreas();
    void PlaceNoteMarkers();

    QChart* temperatures_;
    QChart* openTime_;
    QChart* volumes_;

    QLineSeries* packing_;
    QLineSeries* packingThreshold_;
    QLineSeries* bandLower_;
    QLineSeries* bandUpper_;
    QAreaSeries* band_;
    QLineSeries* dephlegmator_;
    QLineSeries* dephlegmatorThreshold_;
    QLineSeries* openTimeSteps_;
    QScatterSeries* dephlegmatorClosed_;
    QScatterSeries* noSensorData_;
    QLineSeries* totalVolume_;
    QLineSeries* takeOffRate_;

    QValueAxis* packingAxis_;
    QValueAxis* dephlegmatorAxis_;
    QValueAxis* openTimeAxis_;
    QValueAxis* volumeAxis_;
    QValueAxis* rateAxis_;
    std::vector<QValueAxis*> timeAxes_;

    GappedLine* packingLine_;  // owned by its panel, as every item here
    GappedLine* dephlegmatorLine_;

    std::vector<Note> notes_;
    std::vector<QGraphicsItem*> noteItems_;
};

}  // namespace otbor
