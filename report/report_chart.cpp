#include "report/report_chart.h"

#include <QAreaSeries>
#include <QBrush>
#include <QChart>
#include <QFont>
#include <QGraphicsLineItem>
#include <QGraphicsLinearLayout>
#include <QGraphicsSceneResizeEvent>
#include <QGraphicsSimpleTextItem>
#include <QLegend>
#include <QLineSeries>
#include <QPen>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <tuple>

#include "report/point_thinning.h"

namespace otbor {
namespace {

// A run shorter than this is shown in minutes: hundredths of an hour read badly.
constexpr double kMinutesUpToSeconds = 2 * 3600;
constexpr int kNoteLabelLength = 40;
constexpr int kNoteLabelRows = 3;  // labels of notes close together are stacked
// The closed-cycle marks sit below the zero line of the open time, where no step runs.
constexpr double kClosedMarkY = -40;
const QMargins kPanelMargins(4, 4, 4, 4);
// Columns of a wide screen's chart: more points than this many per line add nothing.
constexpr int kDrawnColumns = 2400;

const QColor kPackingColour(0xc0, 0x50, 0x00);
const QColor kBandColour(0xff, 0xc0, 0x40, 0x60);
const QColor kDephlegmatorColour(0x1f, 0x5f, 0xb4);
const QColor kOpenTimeColour(0x2a, 0x8a, 0x2a);
const QColor kDephlegmatorClosedColour(0xd0, 0x10, 0x10);
const QColor kNoDataColour(0x70, 0x70, 0x70);
const QColor kVolumeColour(0x6a, 0x2a, 0x9a);
const QColor kRateColour(0x10, 0x90, 0x90);
const QColor kNoteColour(0x40, 0x40, 0x40);

QLineSeries* Line(const QString& name, const QColor& colour, Qt::PenStyle style = Qt::SolidLine,
                  qreal width = 2) {
    auto* series = new QLineSeries;
    series->setName(name);
    QPen pen(colour, width, style);
    pen.setCosmetic(true);
    series->setPen(pen);
    return series;
}

QScatterSeries* Marks(const QString& name, const QColor& colour) {
    auto* series = new QScatterSeries;
    series->setName(name);
    series->setColor(colour);
    series->setBorderColor(colour);
    series->setMarkerShape(QScatterSeries::MarkerShapeTriangle);
    series->setMarkerSize(8);
    return series;
}

QValueAxis* Axis(const QString& title) {
    auto* axis = new QValueAxis;
    axis->setTitleText(title);
    QFont titleFont = axis->titleFont();
    titleFont.setPointSizeF(8.5);
    axis->setTitleFont(titleFont);
    axis->setTickType(QValueAxis::TicksDynamic);
    return axis;
}

QChart* Panel() {
    auto* chart = new QChart;
    chart->legend()->setAlignment(Qt::AlignTop);
    QFont legendFont = chart->legend()->font();
    legendFont.setPointSizeF(8.5);
    chart->legend()->setFont(legendFont);
    chart->setBackgroundRoundness(0);
    return chart;
}

// A round step (1, 2 or 5 times a power of ten) that divides `span` into about `parts`.
double RoundStep(double span, int parts) {
    const double raw = span / parts;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 5.0}) {
        if (raw <= factor * power) return factor * power;
    }
    return 10 * power;
}

enum class Snap { None, Low };

// The range with round ticks; with Snap::Low it starts at the tick below `low`.
void SetRange(QValueAxis* axis, double low, double high, int parts, Snap snap = Snap::None) {
    if (!(high > low)) high = low + 1;
    const double step = RoundStep(high - low, parts);
    if (snap == Snap::Low) low = std::floor(low / step) * step;
    axis->setRange(low, high);
    axis->setTickAnchor(std::floor(low / step) * step);
    axis->setTickInterval(step);
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step))));
    axis->setLabelFormat(QString("%.%1f").arg(decimals));
}

// The points of a step line: each value holds until the next row's time.
void AddStep(QList<QPointF>& points, double time, double value) {
    if (!points.isEmpty()) points.append(QPointF(time, points.back().y()));
    points.append(QPointF(time, value));
}

struct Extent {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();

    void Take(double value) {
        low = std::min(low, value);
        high = std::max(high, value);
    }
    bool Empty() const { return low > high; }
};

QString NoteLabel(const std::string& note) {
    QString text = QString::fromStdString(note).simplified();
    if (text.size() > kNoteLabelLength) text = text.left(kNoteLabelLength - 1) + "…";
    return text;
}

}  // namespace

ReportChart::ReportChart()
    : temperatures_(Panel()),
      openTime_(Panel()),
      volumes_(Panel()),
      packing_(Line("T(2) насадка", kPackingColour)),
      packingThreshold_(Line("T2(2) порог насадки", kPackingColour, Qt::DashLine, 1.5)),
      // The band draws its edges but does not own them; the chart does.
      bandLower_(new QLineSeries(this)),
      bandUpper_(new QLineSeries(this)),
      band_(new QAreaSeries(bandUpper_, bandLower_)),
      dephlegmator_(Line("T(1) дефлегматор", kDephlegmatorColour)),
      dephlegmatorThreshold_(Line("T2(1) порог дефлегматора", kDephlegmatorColour, Qt::DashLine, 1.5)),
      openTimeSteps_(Line("Открытие за период", kOpenTimeColour)),
      dephlegmatorClosed_(Marks("Закрыт: дефлегматор выше порога", kDephlegmatorClosedColour)),
      noSensorData_(Marks("Закрыт: нет данных датчиков", kNoDataColour)),
      totalVolume_(Line("Объем всего", kVolumeColour)),
      takeOffRate_(Line("Скорость отбора", kRateColour, Qt::SolidLine, 1.5)),
      packingAxis_(Axis("Насадка, °C")),
      dephlegmatorAxis_(Axis("Дефлегматор, °C")),
      openTimeAxis_(Axis("Открытие, мс")),
      volumeAxis_(Axis("Объем всего, мл")),
      rateAxis_(Axis("Скорость, мл/ч")) {
    band_->setName("Допуск над порогом насадки");
    band_->setBrush(kBandColour);
    band_->setPen(Qt::NoPen);

    for (QChart* chart : {temperatures_, openTime_, volumes_}) {
        QValueAxis* time = Axis("Время работы, ч");  // or minutes for a short run
        timeAxes_.push_back(time);
        chart->addAxis(time, Qt::AlignBottom);
    }
    temperatures_->addAxis(packingAxis_, Qt::AlignLeft);
    temperatures_->addAxis(dephlegmatorAxis_, Qt::AlignRight);
    openTime_->addAxis(openTimeAxis_, Qt::AlignLeft);
    volumes_->addAxis(volumeAxis_, Qt::AlignLeft);
    volumes_->addAxis(rateAxis_, Qt::AlignRight);

    // The packing has the scale of its tolerance, the dephlegmator one of its own.
    const struct {
        QChart* chart;
        QAbstractSeries* series;
        QValueAxis* time;
        QValueAxis* values;
    } attachments[] = {
        {temperatures_, band_, timeAxes_[0], packingAxis_},
        {temperatures_, packingThreshold_, timeAxes_[0], packingAxis_},
        {temperatures_, packing_, timeAxes_[0], packingAxis_},
        {temperatures_, dephlegmatorThreshold_, timeAxes_[0], dephlegmatorAxis_},
        {temperatures_, dephlegmator_, timeAxes_[0], dephlegmatorAxis_},
        {openTime_, openTimeSteps_, timeAxes_[1], openTimeAxis_},
        {openTime_, dephlegmatorClosed_, timeAxes_[1], openTimeAxis_},
        {openTime_, noSensorData_, timeAxes_[1], openTimeAxis_},
        {volumes_, totalVolume_, timeAxes_[2], volumeAxis_},
        {volumes_, takeOffRate_, timeAxes_[2], rateAxis_},
    };
    for (const auto& a : attachments) {
        a.chart->addSeries(a.series);
        a.series->attachAxis(a.time);
        a.series->attachAxis(a.values);
    }
    for (const auto& [axis, colour] : {std::pair{packingAxis_, kPackingColour}, {dephlegmatorAxis_, kDephlegmatorColour},
                                       {volumeAxis_, kVolumeColour}, {rateAxis_, kRateColour}})
        axis->setLinePenColor(colour);

    auto* layout = new QGraphicsLinearLayout(Qt::Vertical);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addItem(temperatures_);
    layout->addItem(openTime_);
    layout->addItem(volumes_);
    layout->setStretchFactor(temperatures_, 5);
    layout->setStretchFactor(openTime_, 3);
    layout->setStretchFactor(volumes_, 4);
    setLayout(layout);

    for (QChart* chart : {temperatures_, openTime_, volumes_})
        QObject::connect(chart, &QChart::plotAreaChanged, [this] { PlaceNoteMarkers(); });
}

void ReportChart::Show(const std::vector<LogEntry>& records, const std::vector<ReportRow>& rows,
                       const QString& title) {
    QList<QPointF> packing, packingThreshold, bandLower, bandUpper, dephlegmator,
        dephlegmatorThreshold, openTime, dephlegmatorClosed, noSensorData, totalVolume, rate;
    Extent packingTemperatures, dephlegmatorTemperatures, volumes, rates, times;
    const bool inMinutes = rows.empty() || rows.back().seconds - rows.front().seconds < kMinutesUpToSeconds;
    const double secondsPerUnit = inMinutes ? 60 : 3600;
    notes_.clear();

    std::optional<double> previousX;
    for (const ReportRow& row : rows) {
        const LogEntry& r = records[row.record];
        const double x = row.seconds / secondsPerUnit;
        times.Take(x);
        // A channel without readings is written as 0: a gap, not a temperature. Before
        // the program's first cycle (no third reading yet) the averages are only the
        // window's starting or restored texts.
        const bool measured = r.third.has_value();
        if (measured && r.packing != 0) {
            packing.append(QPointF(x, r.packing));
            packingTemperatures.Take(r.packing);
        }
        if (measured && r.dephlegmator != 0) {
            dephlegmator.append(QPointF(x, r.dephlegmator));
            dephlegmatorTemperatures.Take(r.dephlegmator);
        }
        AddStep(packingThreshold, x, r.packingThreshold);
        AddStep(bandLower, x, r.packingThreshold);
        AddStep(bandUpper, x, r.packingThreshold + r.tolerance);
        AddStep(dephlegmatorThreshold, x, r.dephlegmatorThreshold);
        packingTemperatures.Take(r.packingThreshold);
        packingTemperatures.Take(r.packingThreshold + r.tolerance);
        dephlegmatorTemperatures.Take(r.dephlegmatorThreshold);

        if (row.openTimePerPeriod) AddStep(openTime, x, *row.openTimePerPeriod);
        if (row.closure == Closure::DephlegmatorAbove) dephlegmatorClosed.append(QPointF(x, kClosedMarkY));
        if (row.closure == Closure::NoSensorData) noSensorData.append(QPointF(x, kClosedMarkY));

        totalVolume.append(QPointF(x, r.totalVolume));
        volumes.Take(r.totalVolume);
        // The rate belongs to the cycle that ends at the record: it is drawn over that
        // cycle, under the open time that produced it.
        if (row.takeOffRate && previousX) {
            rate.append(QPointF(*previousX, *row.takeOffRate));
            rate.append(QPointF(x, *row.takeOffRate));
            rates.Take(*row.takeOffRate);
        }
        previousX = x;
        if (!r.note.empty()) notes_.push_back({x, NoteLabel(r.note)});
    }

    for (const auto& [series, points] :
         {std::pair{packing_, &packing}, {packingThreshold_, &packingThreshold}, {bandLower_, &bandLower},
          {bandUpper_, &bandUpper}, {dephlegmator_, &dephlegmator},
          {dephlegmatorThreshold_, &dephlegmatorThreshold}, {openTimeSteps_, &openTime},
          {totalVolume_, &totalVolume}, {takeOffRate_, &rate}})
        series->replace(ThinnedForColumns(*points, kDrawnColumns));
    dephlegmatorClosed_->replace(ThinnedForColumns(dephlegmatorClosed, kDrawnColumns));
    noSensorData_->replace(ThinnedForColumns(noSensorData, kDrawnColumns));

    const double start = times.Empty() ? 0 : times.low;
    const double end = times.Empty() ? 1 : std::max(times.high, start + 60 / secondsPerUnit);
    for (QValueAxis* axis : timeAxes_) {
        axis->setTitleText(inMinutes ? "Время работы, мин" : "Время работы, ч");
        SetRange(axis, start, end, 12, Snap::Low);
    }
    for (const auto& [axis, extent, margin] : {std::tuple{packingAxis_, packingTemperatures, 0.1},
                                               std::tuple{dephlegmatorAxis_, dephlegmatorTemperatures, 1.0}}) {
        if (extent.Empty())
            SetRange(axis, 0, 100, 5);
        else
            SetRange(axis, extent.low - margin, extent.high + margin, 6);
    }
    SetRange(openTimeAxis_, 0, 800, 4);
    openTimeAxis_->setMin(kClosedMarkY * 2);
    SetRange(volumeAxis_, 0, volumes.Empty() ? 1 : std::max(1.0, volumes.high * 1.05), 5);
    SetRange(rateAxis_, 0, rates.Empty() ? 1 : std::max(1.0, rates.high * 1.1), 5);

    temperatures_->setTitle(title);
    AlignPlotAreas();
}

void ReportChart::resizeEvent(QGraphicsSceneResizeEvent* event) {
    QGraphicsWidget::resizeEvent(event);
    AlignPlotAreas();
}

// The three panels share one time axis, so their plot areas start and end at the same
// x whatever the widths of their axis labels: each panel's margins make up the
// difference to the narrowest.
void ReportChart::AlignPlotAreas() {
    const std::array<QChart*, 3> charts = {temperatures_, openTime_, volumes_};
    const auto layOut = [this, &charts] {
        layout()->invalidate();
        layout()->activate();
        for (QChart* chart : charts) {
            chart->layout()->invalidate();
            chart->layout()->activate();
        }
    };
    for (QChart* chart : charts) chart->setMargins(kPanelMargins);
    layOut();
    qreal left = 0, right = size().width();
    for (const QChart* chart : charts) {
        left = std::max(left, chart->plotArea().left());
        right = std::min(right, chart->plotArea().right());
    }
    for (QChart* chart : charts) {
        const QRectF own = chart->plotArea();
        chart->setMargins(kPanelMargins + QMargins(static_cast<int>(std::lround(left - own.left())), 0,
                                                   static_cast<int>(std::lround(own.right() - right)), 0));
    }
    layOut();
    PlaceNoteMarkers();
}

QList<QAbstractSeries*> ReportChart::AllSeries() const {
    return temperatures_->series() + openTime_->series() + volumes_->series();
}

void ReportChart::PlaceNoteMarkers() {
    qDeleteAll(noteItems_);
    noteItems_.clear();
    QPen pen(kNoteColour, 1, Qt::DotLine);
    pen.setCosmetic(true);
    QFont font;
    font.setPointSizeF(7.5);

    const std::pair<QChart*, QAbstractSeries*> panels[] = {
        {temperatures_, packing_}, {openTime_, openTimeSteps_}, {volumes_, totalVolume_}};
    // Where each row of labels is taken up to; a note with no room left in any row keeps
    // its line without a label.
    std::vector<qreal> rowEnds(kNoteLabelRows, -std::numeric_limits<qreal>::infinity());
    for (const Note& note : notes_) {
        for (const auto& [chart, series] : panels) {
            const QRectF area = chart->plotArea();
            const qreal x = chart->mapToPosition(QPointF(note.time, 0), series).x();
            if (x < area.left() || x > area.right()) continue;
            auto* line = new QGraphicsLineItem(x, area.top(), x, area.bottom(), chart);
            line->setPen(pen);
            noteItems_.push_back(line);
            if (chart != temperatures_) continue;
            const auto row = std::find_if(rowEnds.begin(), rowEnds.end(), [x](qreal end) { return x > end; });
            if (row == rowEnds.end()) continue;
            auto* label = new QGraphicsSimpleTextItem("✎ " + note.label, chart);
            label->setFont(font);
            label->setBrush(kNoteColour);
            label->setPos(x + 3, area.top() + 2 + static_cast<qreal>(row - rowEnds.begin()) * 12);
            *row = x + 3 + label->boundingRect().width() + 6;
            noteItems_.push_back(label);
        }
    }
}

}  // namespace otbor
