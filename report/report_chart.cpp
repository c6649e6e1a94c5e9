#include "report/report_chart.h"

#include <QAreaSeries>
#include <QBrush>
#include <QChart>
#include <QFont>
#include <QGraphicsPathItem>
#include <QGraphicsLinearLayout>
#include <QGraphicsSceneResizeEvent>
#include <QGraphicsSimpleTextItem>
#include <QLegend>
#include <QLineSeries>
#include <QPainterPath>
#include <QPen>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <tuple>

#include "report/gapped_line.h"
#include "report/point_thinning.h"
#include "report/readable_text.h"

namespace otbor {
namespace {

// A run shorter than this is shown in minutes: hundredths of an hour read badly.
constexpr double kMinutesUpToSeconds = 2 * 3600;
constexpr int kNoteLabelLength = 40;
constexpr int kNoteLabelRows = 3;  // labels of notes close together are stacked
// The closed-cycle marks sit below the zero line of the open time, where no step runs.
constexpr double kClosedMarkY = -40;
const QMargins kPanelMargins(4, 4, 4, 4);
// About the pixel columns of the chart file's plot area: finer columns would move no
// line by more than a pixel, and every point drawn costs the window time at each record.
constexpr int kDrawnColumns = 1200;
// A closed cycle's triangle, in pixels. Each triangle is an item of its own, so there
// are no more of them than fit side by side: a week closed every other cycle would
// otherwise be thousands of items to lay out at every record.
constexpr int kMarkSize = 8;

const QColor kPackingColour(0xc0, 0x50, 0x00);
const QColor kBandColour(0xff, 0xc0, 0x40, 0x60);
const QColor kDephlegmatorColour(0x1f, 0x5f, 0xb4);
const QColor kOpenTimeColour(0x2a, 0x8a, 0x2a);
const QColor kDephlegmatorClosedColour(0xd0, 0x10, 0x10);
const QColor kNoDataColour(0x70, 0x70, 0x70);
const QColor kVolumeColour(0x6a, 0x2a, 0x9a);
const QColor kRateColour(0x10, 0x90, 0x90);
const QColor kNoteColour(0x40, 0x40, 0x40);

// One pixel wide: Qt draws a wider line by stroking its outline point by point, which
// for a week's log took the window past a tenth of a second at every record.
QLineSeries* Line(const QString& name, const QColor& colour, Qt::PenStyle style = Qt::SolidLine) {
    auto* series = new QLineSeries;
    series->setName(name);
    QPen pen(colour, 1, style);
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
    series->setMarkerSize(kMarkSize);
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
    // Each change lays the ticks out at once: a new range under the old interval (a
    // volume in thousands of ml under the 0.2 of an empty chart) would make an item for
    // each of a hundred thousand ticks. With a fixed count meanwhile it makes a few.
    axis->setTickType(QValueAxis::TicksFixed);
    axis->setRange(low, high);
    axis->setTickAnchor(std::floor(low / step) * step);
    axis->setTickInterval(step);
    axis->setTickType(QValueAxis::TicksDynamic);
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step))));
    axis->setLabelFormat(QString("%.%1f").arg(decimals));
}

// A point that goes on a level stretch only moves its end: a threshold that never
// changes is two points, however long the run, and a line costs the time its corners do.
void Extend(QList<QPointF>& points, const QPointF& point) {
    const qsizetype n = points.size();
    if (n >= 2 && points[n - 1].y() == point.y() && points[n - 2].y() == point.y())
        points.back() = point;
    else
        points.append(point);
}

// The points of a step line: each value holds until the next row's time.
void AddStep(QList<QPointF>& points, double time, double value) {
    if (!points.isEmpty()) Extend(points, QPointF(time, points.back().y()));
    Extend(points, QPointF(time, value));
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
    QString text = QString::fromStdString(ReadableText(note)).simplified();
    if (text.size() > kNoteLabelLength) text = text.left(kNoteLabelLength - 1) + "…";
    return text;
}

// The pieces of a line broken where its channel had no reading.
class Pieces {
public:
    void Add(const QPointF& point) { pieces_.back().append(point); }
    void Break() {
        if (!pieces_.back().isEmpty()) pieces_.emplace_back();
    }
    // Each piece with the points a chart `columns` wide over `span` can show of it.
    std::vector<QList<QPointF>> Thinned(double span) const {
        std::vector<QList<QPointF>> thinned;
        for (const QList<QPointF>& piece : pieces_) {
            if (piece.isEmpty()) continue;
            const double share = span > 0 ? (piece.back().x() - piece.front().x()) / span : 1;
            const int columns = std::max(1, static_cast<int>(std::ceil(share * kDrawnColumns)));
            thinned.push_back(ThinnedForColumns(piece, columns));
        }
        return thinned;
    }

private:
    std::vector<QList<QPointF>> pieces_ = std::vector<QList<QPointF>>(1);
};

}  // namespace

ReportChart::ReportChart()
    : temperatures_(Panel()),
      openTime_(Panel()),
      volumes_(Panel()),
      packing_(Line("T(2) насадка", kPackingColour)),
      packingThreshold_(Line("T2(2) порог насадки", kPackingColour, Qt::DashLine)),
      // The area only draws between its edges; the panel owns them.
      bandLower_(new QLineSeries(temperatures_)),
      bandUpper_(new QLineSeries(temperatures_)),
      band_(new QAreaSeries(bandUpper_, bandLower_)),
      dephlegmator_(Line("T(1) дефлегматор", kDephlegmatorColour)),
      dephlegmatorThreshold_(Line("T2(1) порог дефлегматора", kDephlegmatorColour, Qt::DashLine)),
      openTimeSteps_(Line("Открытие за период", kOpenTimeColour)),
      dephlegmatorClosed_(Marks("Закрыт: дефлегматор выше порога", kDephlegmatorClosedColour)),
      noSensorData_(Marks("Закрыт: нет данных датчиков", kNoDataColour)),
      totalVolume_(Line("Объем всего", kVolumeColour)),
      takeOffRate_(Line("Скорость отбора", kRateColour)),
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
    packingLine_ = new GappedLine(temperatures_, packing_);
    dephlegmatorLine_ = new GappedLine(temperatures_, dephlegmator_);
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
    Pieces packing, dephlegmator;
    QList<QPointF> packingThreshold, bandLower, bandUpper, dephlegmatorThreshold, openTime,
        dephlegmatorClosed, noSensorData, totalVolume, rate;
    Extent packingTemperatures, dephlegmatorTemperatures, volumes, rates, times;
    const bool inMinutes = rows.empty() || rows.back().seconds - rows.front().seconds < kMinutesUpToSeconds;
    const double secondsPerUnit = inMinutes ? 60 : 3600;
    notes_.clear();

    std::optional<double> previousX;
    for (const ReportRow& row : rows) {
        const LogEntry& r = records[row.record];
        const double x = row.seconds / secondsPerUnit;
        times.Take(x);
        // A channel without readings is written as 0: a break in its line, not a
        // temperature. Before the program's first cycle (no third reading yet) the
        // averages are only the window's starting or restored texts.
        const bool measured = r.third.has_value();
        using Channel = std::tuple<Pieces&, double, Extent&>;
        for (auto& [pieces, reading, extent] : {Channel{packing, r.packing, packingTemperatures},
                                                Channel{dephlegmator, r.dephlegmator, dephlegmatorTemperatures}}) {
            if (measured && reading != 0) {
                pieces.Add(QPointF(x, reading));
                extent.Take(reading);
            } else {
                pieces.Break();
            }
        }
        AddStep(packingThreshold, x, r.packingThreshold);
        AddStep(bandLower, x, r.packingThreshold);
        AddStep(bandUpper, x, r.packingThreshold + r.tolerance);
        AddStep(dephlegmatorThreshold, x, r.dephlegmatorThreshold);
        packingTemperatures.Take(r.packingThreshold);
        packingTemperatures.Take(r.packingThreshold + r.tolerance);
        dephlegmatorTemperatures.Take(r.dephlegmatorThreshold);

        if (row.shutUntilNext)
            AddStep(openTime, x, 0);
        else if (row.openTimePerPeriod)
            AddStep(openTime, x, *row.openTimePerPeriod);
        if (row.closure == Closure::DephlegmatorAbove) dephlegmatorClosed.append(QPointF(x, kClosedMarkY));
        if (row.closure == Closure::NoSensorData) noSensorData.append(QPointF(x, kClosedMarkY));

        totalVolume.append(QPointF(x, r.totalVolume));
        volumes.Take(r.totalVolume);
        // The rate belongs to the stretch since the record before: it is drawn over that
        // stretch, under the open time that produced it.
        if (row.takeOffRate && previousX) {
            Extend(rate, QPointF(*previousX, *row.takeOffRate));
            Extend(rate, QPointF(x, *row.takeOffRate));
            rates.Take(*row.takeOffRate);
        }
        previousX = x;
        const QString label = r.note.empty() ? QString() : NoteLabel(r.note);  // most have none
        if (!label.isEmpty()) notes_.push_back({x, label});
    }

    for (const auto& [series, points] :
         {std::pair{packingThreshold_, &packingThreshold}, {bandLower_, &bandLower},
          {bandUpper_, &bandUpper}, {dephlegmatorThreshold_, &dephlegmatorThreshold},
          {openTimeSteps_, &openTime},
          {totalVolume_, &totalVolume}, {takeOffRate_, &rate}})
        series->replace(ThinnedForColumns(*points, kDrawnColumns));
    for (const auto& [series, points] :
         {std::pair{dephlegmatorClosed_, &dephlegmatorClosed}, {noSensorData_, &noSensorData}})
        series->replace(ThinnedForColumns(*points, kDrawnColumns / kMarkSize));

    const double start = times.Empty() ? 0 : times.low;
    const double end = times.Empty() ? 1 : std::max(times.high, start + 60 / secondsPerUnit);
    packingLine_->SetPieces(packing.Thinned(end - start));
    dephlegmatorLine_->SetPieces(dephlegmator.Thinned(end - start));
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
// difference to the narrowest. Margins are only set when they change, since every new
// plot area makes each series lay its points out again.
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
    layOut();
    // Where each plot area would start and end with the panel margins alone.
    std::array<QRectF, 3> natural;
    qreal left = 0, right = size().width();
    for (std::size_t i = 0; i < charts.size(); ++i) {
        const QMargins extra = charts[i]->margins() - kPanelMargins;
        natural[i] = charts[i]->plotArea().adjusted(-extra.left(), 0, extra.right(), 0);
        left = std::max(left, natural[i].left());
        right = std::min(right, natural[i].right());
    }
    bool changed = false;
    for (std::size_t i = 0; i < charts.size(); ++i) {
        const QMargins aligned =
            kPanelMargins + QMargins(static_cast<int>(std::lround(left - natural[i].left())), 0,
                                     static_cast<int>(std::lround(natural[i].right() - right)), 0);
        if (charts[i]->margins() == aligned) continue;
        charts[i]->setMargins(aligned);
        changed = true;
    }
    if (changed) layOut();
    PlaceNoteMarkers();
}

QList<QAbstractSeries*> ReportChart::AllSeries() const {
    return temperatures_->series() + openTime_->series() + volumes_->series();
}

QString ReportChart::Title() const { return temperatures_->title(); }

const std::vector<QList<QPointF>>& ReportChart::PackingPieces() const { return packingLine_->Pieces(); }

const std::vector<QList<QPointF>>& ReportChart::DephlegmatorPieces() const {
    return dephlegmatorLine_->Pieces();
}

// The lines of all notes in a panel are one item: a week of notes would otherwise be
// thousands of items to lay out at every record.
void ReportChart::PlaceNoteMarkers() {
    qDeleteAll(noteItems_);
    noteItems_.clear();
    QPen pen(kNoteColour, 1, Qt::DotLine);
    pen.setCosmetic(true);
    QFont font;
    font.setPointSizeF(7.5);

    const std::pair<QChart*, QAbstractSeries*> panels[] = {
        {temperatures_, packing_}, {openTime_, openTimeSteps_}, {volumes_, totalVolume_}};
    for (const auto& [chart, series] : panels) {
        const QRectF area = chart->plotArea();
        QPainterPath lines;
        // Where each row of labels is taken up to; a note with no room left in any row
        // keeps its line without a label.
        std::vector<qreal> rowEnds(kNoteLabelRows, -std::numeric_limits<qreal>::infinity());
        for (const Note& note : notes_) {
            const qreal x = chart->mapToPosition(QPointF(note.time, 0), series).x();
            if (x < area.left() || x > area.right()) continue;
            lines.moveTo(x, area.top());
            lines.lineTo(x, area.bottom());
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
        auto* item = new QGraphicsPathItem(lines, chart);
        item->setPen(pen);
        noteItems_.push_back(item);
    }
}

}  // namespace otbor
