#include "report/report_chart.h"

#include <QAreaSeries>
#include <QBrush>
#include <QChart>
#include <QFont>
#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QGraphicsLinearLayout>
#include <QFontMetricsF>
#include <QGraphicsSceneResizeEvent>
#include <QGraphicsSimpleTextItem>
#include <QLegend>
#include <QLineSeries>
#include <QPainterPath>
#include <QPen>
#include <QScatterSeries>
#include <QValueAxis>
#include <QXYSeries>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <tuple>

#include "report/chart_title.h"
#include "report/gapped_line.h"
#include "report/panel_legend.h"
#include "report/point_thinning.h"
#include "report/readable_text.h"
#include "report/trailing_mean.h"

namespace otbor {
namespace {

// A view shorter than this is shown in minutes: hundredths of an hour read badly.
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
const QColor kPackingOnRightColour(0xc0, 0x50, 0x00, 0x70);
const QColor kOpenTimeMeanColour(0x10, 0x50, 0x10);
const QColor kVolumeComparisonColour(0xb0, 0x70, 0xd0);
const QColor kRateMeanColour(0x00, 0x50, 0x50);
const QColor kEventColour(0x90, 0x20, 0x70);
const QColor kVolumeColour(0x6a, 0x2a, 0x9a);
const QColor kRateColour(0x10, 0x90, 0x90);
const QColor kNoteColour(0x40, 0x40, 0x40);
const QColor kStageColour(0x60, 0x90, 0xd0, 0x20);
const QColor kOtherStageColour(0xd0, 0x90, 0x60, 0x20);
const QColor kStageTextColour(0x30, 0x40, 0x70);

// A closed cycle's mark for each reason, in the order of Closure after None.
const struct {
    Closure closure;
    const char* name;
    QColor colour;
} kClosedMarks[] = {
    {Closure::NoSensorData, "Закрыт: нет данных датчиков", QColor(0x70, 0x70, 0x70)},
    {Closure::DephlegmatorAbove, "Закрыт: дефлегматор выше порога", QColor(0xd0, 0x10, 0x10)},
    {Closure::CoolingFailed, "Закрыт: отказ охлаждения", QColor(0xa0, 0x20, 0x80)},
    {Closure::HeaterStopped, "Закрыт: нагрев выключен", QColor(0x20, 0x20, 0x20)},
    {Closure::WarmUpWait, "Закрыт: ожидание прогрева", QColor(0x30, 0x70, 0xd0)},
    {Closure::PackingAbove, "Закрыт: насадка выше порога и допуска", QColor(0xe0, 0x90, 0x00)},
    {Closure::ProgramHeld, "Закрыт прогоном", QColor(0x80, 0x40, 0xa0)},
};

// The means beside the per-record lines: what a person follows by eye.
constexpr double kMeanSeconds = 10 * 60;
// Where the packing's panel begins and ends around its regulation.
constexpr double kBandSpareDegrees = 1;
constexpr int kEventLabelLength = 30;
// Lower than this together (a small screen at a large scale factor) the panels take the
// smaller type and half the ticks, so that the lines keep room beside every name and unit.
constexpr qreal kRoomyPanels = 460;
constexpr qreal kLabelPoints = 8.5;
constexpr qreal kSmallLabelPoints = 6.5;
constexpr qreal kFewestRowsOfFigures = 6;  // of a value axis's, high as the plot at least
constexpr qreal kTimeAxisRows = 4;        // under the plot: the figures, the title and room about them
constexpr qreal kTitlePoints = 10;
constexpr qreal kSmallTitlePoints = 8;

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
    titleFont.setPointSizeF(kLabelPoints);
    axis->setTitleFont(titleFont);
    axis->setTickType(QValueAxis::TicksDynamic);
    QFont labelFont = axis->labelsFont();
    labelFont.setPointSizeF(kLabelPoints);
    axis->setLabelsFont(labelFont);
    return axis;
}

// Each panel's legend is a PanelLegend over it: Qt's keeps to one row and cuts the
// names short where the window is narrow.
QChart* Panel() {
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setBackgroundRoundness(0);
    chart->layout()->setContentsMargins(0, 0, 0, 0);  // the panel's margins are all the room around it
    chart->setMinimumSize(0, 0);  // until the type is known: see ReportChart::resizeEvent
    return chart;
}

// Qt draws an axis's title as a text item, with a document margin of 4 at each end.
constexpr qreal kTitleInset = 2 * 4 + 2;

// A value axis's title in the forms it takes, the whole one first and the unit alone
// last: a panel too low for a form gets the next, never a title cut short.
struct TitleForms {
    const char* whole;
    const char* shorter;
    const char* unit;
};
constexpr TitleForms kPackingTitle{"Насадка, °C", "T(2), °C", "°C"};
constexpr TitleForms kDephlegmatorTitle{"Дефлегматор, °C", "T(1), °C", "°C"};
constexpr TitleForms kOpenTimeTitle{"Открытие, мс", "Откр., мс", "мс"};
constexpr TitleForms kVolumeTitle{"Объем всего, мл", "Объем, мл", "мл"};
constexpr TitleForms kRateTitle{"Скорость, мл/ч", "Скор., мл/ч", "мл/ч"};
constexpr TitleForms kMinutesTitle{"Время работы, мин", "Время, мин", "мин"};
constexpr TitleForms kHoursTitle{"Время работы, ч", "Время, ч", "ч"};

qreal LegendHeight(const PanelLegend& legend, qreal width) { return legend.HeightFor(width) + 2; }

// As many parts of the time axis as its figures have room for side by side.
int TimeTicks(qreal chartWidth) {
    constexpr qreal kPixelsPerTick = 100;
    return std::clamp(static_cast<int>(chartWidth / kPixelsPerTick), 3, 12);
}

// Whether the axis's title changed to the longest form that fits along its panel.
bool FitTitle(QValueAxis* axis, const QChart* panel, const TitleForms& forms) {
    const QFontMetricsF metrics(axis->titleFont());
    const QRectF plot = panel->plotArea();
    const qreal room = (axis->orientation() == Qt::Vertical ? plot.height() : plot.width()) - kTitleInset;
    QString title = forms.unit;
    for (const char* form : {forms.whole, forms.shorter}) {
        if (metrics.horizontalAdvance(form) <= room) {
            title = form;
            break;
        }
    }
    if (axis->titleText() == title) return false;
    axis->setTitleText(title);
    return true;
}

// Only series that have points are in their panel, and so in its legend: a hidden
// legend entry would still take its room. Each change lays the panel out again, so it
// is made only when the series gets or loses its points.
void ShowInPanel(QChart* chart, QXYSeries* series, bool shown, QValueAxis* time, QValueAxis* values) {
    if (chart->series().contains(series) == shown) return;
    if (shown) {
        chart->addSeries(series);
        series->attachAxis(time);
        series->attachAxis(values);
    } else {
        chart->removeSeries(series);
        series->setParent(chart);  // still the panel's to free; removing gave it away
    }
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

// The points from the one before `from` to the one after `to`, so that the lines run
// on to the edges of the view; the points are in the order of x.
QList<QPointF> Slice(const QList<QPointF>& points, double from, double to) {
    if (points.isEmpty() || (points.front().x() >= from && points.back().x() <= to)) return points;  // shared, not copied
    const auto byX = [](const QPointF& point, double x) { return point.x() < x; };
    auto first = std::lower_bound(points.begin(), points.end(), from, byX);
    auto last = std::lower_bound(first, points.end(), to, byX);
    if (first != points.begin()) --first;
    if (last != points.end()) ++last;
    return QList<QPointF>(first, last);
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

QString Shortened(const QString& text, int length) {
    return text.size() > length ? text.left(length - 1) + "…" : text;
}

QString NoteLabel(const std::string& note) {
    return Shortened(QString::fromStdString(ReadableText(note)).simplified(), kNoteLabelLength);
}

// The pieces of a line broken where its channel had no reading.
class Pieces {
public:
    void Add(const QPointF& point) { pieces_.back().append(point); }
    void Break() {
        if (!pieces_.back().isEmpty()) pieces_.emplace_back();
    }
    // Each piece's part from `from` to `to` with the points a chart that wide can show.
    std::vector<QList<QPointF>> Thinned(double from, double to) const {
        std::vector<QList<QPointF>> thinned;
        for (const QList<QPointF>& piece : pieces_) {
            if (piece.isEmpty() || piece.back().x() < from || piece.front().x() > to) continue;
            const QList<QPointF> shown = Slice(piece, from, to);
            const double span = to - from;
            const double share = span > 0 ? (std::min(shown.back().x(), to) - std::max(shown.front().x(), from)) / span : 1;
            const int columns = std::max(1, static_cast<int>(std::ceil(share * kDrawnColumns)));
            thinned.push_back(ThinnedForColumns(shown, columns));
        }
        return thinned;
    }

private:
    std::vector<QList<QPointF>> pieces_ = std::vector<QList<QPointF>>(1);
};

}  // namespace

// Every series' points over the whole run, x in seconds: the view shows a part.
struct ReportChart::Drawn {
    struct Band {
        double from, to;  // s
        QString stage;
    };
    Pieces packing, dephlegmator;
    std::vector<Band> stages;  // the run program's, from the rows' stages
    std::vector<std::pair<QXYSeries*, QList<QPointF>>> lines;
    std::vector<std::pair<QScatterSeries*, QList<QPointF>>> marks;
};

ReportChart::ReportChart()
    : title_(new ChartTitle),
      temperatures_(Panel()),
      openTime_(Panel()),
      volumes_(Panel()),
      legends_({new PanelLegend(temperatures_), new PanelLegend(openTime_), new PanelLegend(volumes_)}),
      packing_(Line("T(2) насадка", kPackingColour)),
      packingThreshold_(Line("T2(2) порог насадки", kPackingColour, Qt::DashLine)),
      // The area only draws between its edges; the panel owns them.
      bandLower_(new QLineSeries(temperatures_)),
      bandUpper_(new QLineSeries(temperatures_)),
      band_(new QAreaSeries(bandUpper_, bandLower_)),
      packingOnRight_(Line("T(2) на правой шкале", kPackingOnRightColour)),
      dephlegmator_(Line("T(1) дефлегматор", kDephlegmatorColour)),
      dephlegmatorThreshold_(Line("T2(1) порог дефлегматора", kDephlegmatorColour, Qt::DashLine)),
      openTimeSteps_(Line("Открытие за период", kOpenTimeColour)),
      openTimeMean_(Line("Открытие, среднее за 10 мин", kOpenTimeMeanColour)),
      totalVolume_(Line("Объем всего", kVolumeColour)),
      comparisonVolume_(Line("Объем всего, другой прогон", kVolumeComparisonColour, Qt::DashLine)),
      takeOffRate_(Line("Скорость отбора", kRateColour)),
      takeOffRateMean_(Line("Скорость за 10 мин", kRateMeanColour)),
      packingAxis_(Axis(kPackingTitle.whole)),
      dephlegmatorAxis_(Axis(kDephlegmatorTitle.whole)),
      openTimeAxis_(Axis(kOpenTimeTitle.whole)),
      volumeAxis_(Axis(kVolumeTitle.whole)),
      rateAxis_(Axis(kRateTitle.whole)),
      drawn_(std::make_unique<Drawn>()) {
    band_->setName("Допуск над порогом насадки");
    band_->setBrush(kBandColour);
    band_->setPen(Qt::NoPen);
    for (const auto& mark : kClosedMarks) closedMarks_.push_back(Marks(mark.name, mark.colour));
    // The means are what the eye follows: drawn over the per-record lines.
    for (QLineSeries* mean : {openTimeMean_, takeOffRateMean_}) {
        QPen pen = mean->pen();
        pen.setWidthF(1.5);
        mean->setPen(pen);
    }

    for (QChart* chart : {temperatures_, openTime_, volumes_}) {
        QValueAxis* time = Axis(kHoursTitle.whole);  // or minutes for a short run
        timeAxes_.push_back(time);
        chart->addAxis(time, Qt::AlignBottom);
    }
    // The panels share the time axis: it is named once, under the last.
    timeAxes_[0]->setTitleVisible(false);
    timeAxes_[1]->setTitleVisible(false);
    temperatures_->addAxis(packingAxis_, Qt::AlignLeft);
    temperatures_->addAxis(dephlegmatorAxis_, Qt::AlignRight);
    openTime_->addAxis(openTimeAxis_, Qt::AlignLeft);
    volumes_->addAxis(volumeAxis_, Qt::AlignLeft);
    volumes_->addAxis(rateAxis_, Qt::AlignRight);

    // The packing has the scale of its tolerance, the dephlegmator one of its own, on
    // which the packing's warm-up shows too.
    struct Attachment {
        QChart* chart;
        QAbstractSeries* series;
        QValueAxis* time;
        QValueAxis* values;
    };
    std::vector<Attachment> attachments = {
        {temperatures_, band_, timeAxes_[0], packingAxis_},
        {temperatures_, packingThreshold_, timeAxes_[0], packingAxis_},
        {temperatures_, packing_, timeAxes_[0], packingAxis_},
        {temperatures_, packingOnRight_, timeAxes_[0], dephlegmatorAxis_},
        {temperatures_, dephlegmatorThreshold_, timeAxes_[0], dephlegmatorAxis_},
        {temperatures_, dephlegmator_, timeAxes_[0], dephlegmatorAxis_},
        {openTime_, openTimeSteps_, timeAxes_[1], openTimeAxis_},
        {openTime_, openTimeMean_, timeAxes_[1], openTimeAxis_},
    };
    for (QScatterSeries* marks : closedMarks_) attachments.push_back({openTime_, marks, timeAxes_[1], openTimeAxis_});
    attachments.insert(attachments.end(), {{volumes_, totalVolume_, timeAxes_[2], volumeAxis_},
                                           {volumes_, comparisonVolume_, timeAxes_[2], volumeAxis_},
                                           {volumes_, takeOffRate_, timeAxes_[2], rateAxis_},
                                           {volumes_, takeOffRateMean_, timeAxes_[2], rateAxis_}});
    for (const Attachment& a : attachments) {
        a.chart->addSeries(a.series);
        a.series->attachAxis(a.time);
        a.series->attachAxis(a.values);
    }
    packingLine_ = new GappedLine(temperatures_, packing_);
    packingOnRightLine_ = new GappedLine(temperatures_, packingOnRight_);
    dephlegmatorLine_ = new GappedLine(temperatures_, dephlegmator_);
    for (const auto& [axis, colour] : {std::pair{packingAxis_, kPackingColour}, {dephlegmatorAxis_, kDephlegmatorColour},
                                       {volumeAxis_, kVolumeColour}, {rateAxis_, kRateColour}})
        axis->setLinePenColor(colour);

    auto* layout = new QGraphicsLinearLayout(Qt::Vertical);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addItem(title_);
    const std::pair<QChart*, int> stretches[] = {{temperatures_, 5}, {openTime_, 3}, {volumes_, 4}};
    for (std::size_t i = 0; i < legends_.size(); ++i) {
        layout->addItem(legends_[i]);
        layout->addItem(stretches[i].first);
        layout->setStretchFactor(stretches[i].first, stretches[i].second);
    }
    setLayout(layout);

    cursor_ = new QGraphicsPathItem(this);
    QPen cursorPen(QColor(0x30, 0x30, 0x30), 1);
    cursorPen.setCosmetic(true);
    cursor_->setPen(cursorPen);
    readOutBox_ = new QGraphicsRectItem(this);
    readOutBox_->setBrush(QColor(0xff, 0xff, 0xf0, 0xe8));
    readOutBox_->setPen(QPen(QColor(0x80, 0x80, 0x80), 0));
    readOutText_ = new QGraphicsSimpleTextItem(readOutBox_);
    for (QGraphicsItem* item : std::initializer_list<QGraphicsItem*>{cursor_, readOutBox_}) {
        item->setZValue(100);  // over every panel
        item->hide();
    }

    for (QChart* chart : {temperatures_, openTime_, volumes_})
        QObject::connect(chart, &QChart::plotAreaChanged, [this] { PlaceMarkers(); });
}

ReportChart::~ReportChart() = default;

void ReportChart::Show(const std::vector<LogEntry>& records, const std::vector<ReportRow>& rows,
                       const QString& title, const ChartExtras& extras) {
    Pieces packing, dephlegmator;
    QList<QPointF> packingThreshold, bandLower, bandUpper, dephlegmatorThreshold, openTime, totalVolume,
        comparisonVolume, rate;
    std::vector<QList<QPointF>> closed(closedMarks_.size());
    std::vector<Stretch> openStretches, rateStretches;
    Extent packingTemperatures, band, rightTemperatures, volumes, rates, seconds;
    for (const ReportRow& row : rows) seconds.Take(row.seconds);
    for (const ReportRow& row : extras.comparison) seconds.Take(row.seconds);
    markers_.clear();

    std::optional<double> previousX;
    std::vector<std::pair<double, double>> openSteps;  // each open time from its record on
    drawn_->stages.clear();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ReportRow& row = rows[i];
        // A stage's band runs from its first record to the next record of another.
        auto& stages = drawn_->stages;
        const QString stage = QString::fromStdString(row.stage);
        const bool goesOn = i > 0 && rows[i - 1].stage == row.stage;
        if (!stages.empty() && i > 0 && !rows[i - 1].stage.empty()) stages.back().to = row.seconds;
        if (!stage.isEmpty() && !goesOn) stages.push_back({row.seconds, row.seconds, stage});
        const LogEntry& r = records[row.record];
        const double x = row.seconds;
        // A record without a reading of a channel is a break in its line.
        using Channel = std::tuple<Pieces&, std::optional<double>, Extent&>;
        for (auto& [pieces, reading, extent] : {Channel{packing, r.PackingReading(), packingTemperatures},
                                                Channel{dephlegmator, r.DephlegmatorReading(), rightTemperatures}}) {
            if (reading) {
                pieces.Add(QPointF(x, *reading));
                extent.Take(*reading);
            } else {
                pieces.Break();
            }
        }
        AddStep(packingThreshold, x, row.packingThreshold);
        AddStep(bandLower, x, row.packingThreshold);
        AddStep(bandUpper, x, row.packingThreshold + r.tolerance);
        AddStep(dephlegmatorThreshold, x, r.dephlegmatorThreshold);
        packingTemperatures.Take(row.packingThreshold);
        packingTemperatures.Take(row.packingThreshold + r.tolerance);
        band.Take(row.packingThreshold - kBandSpareDegrees);
        band.Take(row.packingThreshold + r.tolerance + kBandSpareDegrees);
        rightTemperatures.Take(r.dephlegmatorThreshold);

        const std::optional<double> held = row.shutUntilNext ? std::optional(0.0) : row.openTimePerPeriod;
        if (held) {
            AddStep(openTime, x, *held);
            openSteps.emplace_back(x, *held);
        }
        if (row.closure != Closure::None)
            closed[static_cast<std::size_t>(row.closure) - 1].append(QPointF(x, kClosedMarkY));
        // The heating's permit went within the cycle: its pulses stopped then.
        if (row.shutFrom && held) {
            AddStep(openTime, *row.shutFrom, 0);
            openSteps.emplace_back(*row.shutFrom, 0);
            closed[static_cast<std::size_t>(Closure::HeaterStopped) - 1].append(QPointF(*row.shutFrom, kClosedMarkY));
        }

        totalVolume.append(QPointF(x, r.totalVolume));
        volumes.Take(r.totalVolume);
        // The rate belongs to the stretch since the record before: it is drawn over that
        // stretch, under the open time that produced it.
        if (row.takeOffRate && previousX) {
            Extend(rate, QPointF(*previousX, *row.takeOffRate));
            Extend(rate, QPointF(x, *row.takeOffRate));
            rates.Take(*row.takeOffRate);
            rateStretches.push_back({*previousX, x, *row.takeOffRate});
        }
        previousX = x;
        const QString label = r.note.empty() ? QString() : NoteLabel(r.note);  // most have none
        if (!label.isEmpty()) markers_.push_back({x, label, label, false});
    }
    for (const ReportRow& row : extras.comparison) {
        comparisonVolume.append(QPointF(row.seconds, records[row.record].totalVolume));
        volumes.Take(records[row.record].totalVolume);
    }
    for (const ChartEvent& event : extras.events)
        markers_.push_back({event.seconds, Shortened(event.label, kEventLabelLength), event.text, true});
    comparisonVolume_->setName(extras.comparison.empty()
                                   ? "Объем всего, другой прогон"
                                   : QString("Объем всего, прогон %1").arg(extras.comparison.front().run));

    for (std::size_t i = 1; i < openSteps.size(); ++i)
        openStretches.push_back({openSteps[i - 1].first, openSteps[i].first, openSteps[i - 1].second});
    drawn_->packing = std::move(packing);
    drawn_->dephlegmator = std::move(dephlegmator);
    drawn_->lines = {{packingThreshold_, std::move(packingThreshold)},
                     {bandLower_, std::move(bandLower)},
                     {bandUpper_, std::move(bandUpper)},
                     {dephlegmatorThreshold_, std::move(dephlegmatorThreshold)},
                     {openTimeSteps_, std::move(openTime)},
                     {openTimeMean_, TrailingMeans(openStretches, kMeanSeconds)},
                     {totalVolume_, std::move(totalVolume)},
                     {comparisonVolume_, std::move(comparisonVolume)},
                     {takeOffRate_, std::move(rate)},
                     {takeOffRateMean_, TrailingMeans(rateStretches, kMeanSeconds)}};
    drawn_->marks.clear();
    for (std::size_t i = 0; i < closed.size(); ++i) drawn_->marks.emplace_back(closedMarks_[i], std::move(closed[i]));
    for (const auto& [series, points] : drawn_->marks)
        ShowInPanel(openTime_, series, !points.isEmpty(), timeAxes_[1], openTimeAxis_);
    ShowInPanel(volumes_, comparisonVolume_, !extras.comparison.empty(), timeAxes_[2], volumeAxis_);

    const double start = seconds.Empty() ? 0 : seconds.low;
    const double end = seconds.Empty() ? 60 : std::max(seconds.high, start + 60);
    const std::optional<std::size_t> run = rows.empty() ? std::nullopt : std::optional(rows.front().record);
    view_.SetRun(start, end, run == shownRun_);
    shownRun_ = run;

    packingLow_ = packingTemperatures.Empty() ? 0 : packingTemperatures.low - 0.1;
    packingHigh_ = packingTemperatures.Empty() ? 100 : packingTemperatures.high + 0.1;
    bandLow_ = band.Empty() ? packingLow_ : band.low;
    bandHigh_ = band.Empty() ? packingHigh_ : band.high;
    if (!packingTemperatures.Empty()) {
        rightTemperatures.Take(packingTemperatures.low);
        rightTemperatures.Take(packingTemperatures.high);
    }
    rightLow_ = rightTemperatures.Empty() ? 0 : rightTemperatures.low - 1;
    rightHigh_ = rightTemperatures.Empty() ? 100 : rightTemperatures.high + 1;
    volumeHigh_ = volumes.Empty() ? 1 : std::max(1.0, volumes.high * 1.05);
    rateHigh_ = rates.Empty() ? 1 : std::max(1.0, rates.high * 1.1);
    title_->SetText(title);
    ApplyView();
}

// Each series gets the points of the stretch in view that the chart's columns can show,
// in the unit of the time axis: minutes for a view shorter than two hours, else hours.
void ReportChart::ApplyView() {
    const double from = view_.From();
    const double to = view_.To();
    secondsPerUnit_ = to - from < kMinutesUpToSeconds ? 60 : 3600;
    const auto inUnits = [this](QList<QPointF> points) {
        for (QPointF& point : points) point.setX(point.x() / secondsPerUnit_);
        return points;
    };
    const auto piecesInUnits = [&inUnits](std::vector<QList<QPointF>> pieces) {
        for (QList<QPointF>& piece : pieces) piece = inUnits(std::move(piece));
        return pieces;
    };
    for (const auto& [series, points] : drawn_->lines) {
        // A mean changes slowly: half the columns draw it as well.
        const bool mean = series == openTimeMean_ || series == takeOffRateMean_;
        series->replace(inUnits(ThinnedForColumns(Slice(points, from, to), mean ? kDrawnColumns / 2 : kDrawnColumns)));
    }
    for (const auto& [series, points] : drawn_->marks)
        series->replace(inUnits(ThinnedForColumns(Slice(points, from, to), kDrawnColumns / kMarkSize)));
    packingLine_->SetPieces(piecesInUnits(drawn_->packing.Thinned(from, to)));
    packingOnRightLine_->SetPieces(wholeTemperatures_ ? std::vector<QList<QPointF>>() : packingLine_->Pieces());
    dephlegmatorLine_->SetPieces(piecesInUnits(drawn_->dephlegmator.Thinned(from, to)));
    // After the points: a new range lays out the points the series hold.
    SetValueRanges();
    SetTimeRanges();
    AlignPlotAreas();
}

// As many ticks as the chart's width has room for.
void ReportChart::SetTimeRanges() {
    for (QValueAxis* axis : timeAxes_) {
        SetRange(axis, view_.From() / secondsPerUnit_, view_.To() / secondsPerUnit_, TimeTicks(size().width()),
                 view_.Whole() ? Snap::Low : Snap::None);
    }
}

// A small panel gets half the ticks, or their labels would crowd into "…".
void ReportChart::SetValueRanges() {
    const int share = roomy_ ? 1 : 2;
    SetRange(dephlegmatorAxis_, rightLow_, rightHigh_, 6 / share);
    SetRange(openTimeAxis_, 0, 800, 4 / share);
    openTimeAxis_->setMin(kClosedMarkY * 2);
    SetRange(volumeAxis_, 0, volumeHigh_, 5 / share);
    SetRange(rateAxis_, 0, rateHigh_, 5 / share);
    if (wholeTemperatures_)
        SetRange(packingAxis_, packingLow_, packingHigh_, 6 / share);
    else
        SetRange(packingAxis_, bandLow_, bandHigh_, 6 / share);
    packingOnRight_->setVisible(!wholeTemperatures_);
}

void ReportChart::ShowWholeTemperatureRange(bool whole) {
    wholeTemperatures_ = whole;
    SetValueRanges();
    packingOnRightLine_->SetPieces(whole ? std::vector<QList<QPointF>>() : packingLine_->Pieces());
    AlignPlotAreas();  // the legend loses or regains the packing on the right
}

void ReportChart::ZoomAt(const QPointF& position, double factor) {
    const std::optional<double> at = SecondsAt(position);
    view_.ZoomAbout(at.value_or((view_.From() + view_.To()) / 2), factor);
    ApplyView();
}

void ReportChart::PanByPixels(qreal pixels) {
    view_.PanBy(pixels * SecondsPerPixel());
    ApplyView();
}

void ReportChart::ShowWholeRun() {
    view_.ShowWhole();
    ApplyView();
}

std::optional<double> ReportChart::SecondsAt(const QPointF& position) const {
    for (const QChart* chart : {temperatures_, openTime_, volumes_}) {
        const QRectF area = chart->mapRectToItem(this, chart->plotArea());
        if (position.y() < chart->geometry().top() || position.y() > chart->geometry().bottom()) continue;
        if (position.x() < area.left() || position.x() > area.right() || area.width() <= 0) return std::nullopt;
        return view_.From() + (position.x() - area.left()) / area.width() * (view_.To() - view_.From());
    }
    return std::nullopt;
}

double ReportChart::SecondsPerPixel() const {
    const qreal width = temperatures_->plotArea().width();
    return width > 0 ? (view_.To() - view_.From()) / width : 0;
}

void ReportChart::ShowReadOut(const QPointF& position, double seconds, const QString& text) {
    QPainterPath line;
    for (const QChart* chart : {temperatures_, openTime_, volumes_}) {
        const QRectF area = chart->mapRectToItem(this, chart->plotArea());
        const qreal x = area.left() + (seconds - view_.From()) / (view_.To() - view_.From()) * area.width();
        line.moveTo(x, area.top());
        line.lineTo(x, area.bottom());
    }
    cursor_->setPath(line);
    cursor_->show();
    readOutText_->setText(text);
    const QRectF textArea = readOutText_->boundingRect();
    readOutText_->setPos(4, 3);
    const QSizeF boxSize(textArea.width() + 8, textArea.height() + 6);
    // Beside the pointer, on the side where it fits.
    QPointF corner = position + QPointF(14, 14);
    if (corner.x() + boxSize.width() > size().width()) corner.setX(position.x() - 14 - boxSize.width());
    if (corner.y() + boxSize.height() > size().height()) corner.setY(position.y() - 14 - boxSize.height());
    readOutBox_->setRect(QRectF(QPointF(0, 0), boxSize));
    readOutBox_->setPos(QPointF(std::max<qreal>(0, corner.x()), std::max<qreal>(0, corner.y())));
    readOutBox_->show();
}

void ReportChart::HideReadOut() {
    cursor_->hide();
    readOutBox_->hide();
}

QString ReportChart::ReadOut() const { return readOutBox_->isVisible() ? readOutText_->text() : QString(); }

// On a small screen the names, units and ticks take the smaller type, and every one of
// them stays: the operator reads a chart by them.
void ReportChart::resizeEvent(QGraphicsSceneResizeEvent* event) {
    QGraphicsWidget::resizeEvent(event);
    // Judged by the room left to the panels: a chart made as high as its panels need
    // (ChartView) stays as compact as that need was reckoned.
    qreal besidePanels = title_->minimumHeight();
    for (const PanelLegend* legend : legends_) besidePanels += LegendHeight(*legend, event->newSize().width());
    const bool roomy = event->newSize().height() - besidePanels >= kRoomyPanels;
    if (roomy != roomy_) {
        roomy_ = roomy;
        SetValueRanges();
    }
    if (event->newSize().width() != event->oldSize().width()) SetTimeRanges();
    QFont text = packingAxis_->labelsFont();
    text.setPointSizeF(roomy ? kLabelPoints : kSmallLabelPoints);
    for (QValueAxis* axis : {packingAxis_, dephlegmatorAxis_, openTimeAxis_, volumeAxis_, rateAxis_}) {
        axis->setLabelsFont(text);
        axis->setTitleFont(text);
    }
    for (QValueAxis* axis : timeAxes_) {
        axis->setLabelsFont(text);
        axis->setTitleFont(text);
    }
    // The panels share the time axis: where room is short, its figures go under the last alone.
    timeAxes_[0]->setLabelsVisible(roomy);
    timeAxes_[1]->setLabelsVisible(roomy);
    // Each panel keeps room for the figures of its value axes (Qt cuts every figure and
    // title of a panel short of it), the last for the time's figures and title too. A
    // chart lower than the panels need is scrolled in its window (ChartView).
    const qreal line = QFontMetricsF(text).height();
    const qreal plot = kFewestRowsOfFigures * line;
    const qreal timeAxis = kTimeAxisRows * line;
    temperatures_->setMinimumHeight(plot + (roomy ? timeAxis : line));
    openTime_->setMinimumHeight(plot + (roomy ? timeAxis : line));
    volumes_->setMinimumHeight(plot + timeAxis);
    for (PanelLegend* legend : legends_) legend->SetFont(text);
    QFont title = text;
    title.setPointSizeF(roomy ? kTitlePoints : kSmallTitlePoints);
    title_->SetFont(title);
    AlignPlotAreas();
}

qreal ReportChart::MinimumHeightFor(qreal width) const {
    qreal height = title_->minimumHeight();
    for (const PanelLegend* legend : legends_) height += LegendHeight(*legend, width);
    for (const QChart* panel : {temperatures_, openTime_, volumes_}) height += panel->minimumHeight();
    return height;
}

// Each legend as high as its rows at the chart's width, with the series shown now.
void ReportChart::FitLegends() {
    for (PanelLegend* legend : legends_) {
        legend->Refresh();
        const qreal height = LegendHeight(*legend, size().width());
        legend->setMinimumHeight(height);
        legend->setMaximumHeight(height);
    }
}

// The three panels share one time axis, so their plot areas start and end at the same
// x whatever the widths of their axis labels: each panel's margins make up the
// difference to the narrowest. Margins are only set when they change, since every new
// plot area makes each series lay its points out again.
void ReportChart::AlignPlotAreas() {
    FitLegends();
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
    bool retitled = false;
    for (const auto& [axis, panel, forms] : {std::tuple{packingAxis_, temperatures_, &kPackingTitle},
                                             {dephlegmatorAxis_, temperatures_, &kDephlegmatorTitle},
                                             {openTimeAxis_, openTime_, &kOpenTimeTitle},
                                             {volumeAxis_, volumes_, &kVolumeTitle},
                                             {rateAxis_, volumes_, &kRateTitle},
                                             {timeAxes_[2], volumes_, secondsPerUnit_ == 60 ? &kMinutesTitle : &kHoursTitle}})
        retitled = FitTitle(axis, panel, *forms) || retitled;
    if (changed || retitled) layOut();
    PlaceMarkers();
}

// The run program's stages, a light band each under the lines of every panel, the
// bands in turn of two tints; the open time's panel names each at its top.
void ReportChart::PlaceStageBands(QChart* chart, QAbstractSeries* series, const QRectF& area, const QFont& font) {
    for (std::size_t i = 0; i < drawn_->stages.size(); ++i) {
        const Drawn::Band& band = drawn_->stages[i];
        const qreal from = std::max(area.left(), chart->mapToPosition(QPointF(band.from / secondsPerUnit_, 0), series).x());
        const qreal to = std::min(area.right(), chart->mapToPosition(QPointF(band.to / secondsPerUnit_, 0), series).x());
        if (to <= from) continue;
        auto* rect = new QGraphicsRectItem(QRectF(from, area.top(), to - from, area.height()), chart);
        rect->setBrush(i % 2 == 0 ? kStageColour : kOtherStageColour);
        rect->setPen(Qt::NoPen);
        rect->setZValue(-1);
        rect->setToolTip(band.stage);
        markerItems_.push_back(rect);
        if (chart != openTime_) continue;
        auto* label = new QGraphicsSimpleTextItem(band.stage, chart);
        label->setFont(font);
        label->setBrush(kStageTextColour);
        if (label->boundingRect().width() + 4 > to - from) {
            delete label;
            continue;
        }
        label->setPos(from + 2, area.top() + 1);
        markerItems_.push_back(label);
    }
}

QList<QAbstractSeries*> ReportChart::AllSeries() const {
    return temperatures_->series() + openTime_->series() + volumes_->series();
}

QString ReportChart::Title() const { return title_->Text(); }

std::vector<const QChart*> ReportChart::Panels() const { return {temperatures_, openTime_, volumes_}; }

std::vector<const PanelLegend*> ReportChart::Legends() const { return {legends_.begin(), legends_.end()}; }

std::vector<const QGraphicsSimpleTextItem*> ReportChart::MarkerLabels() const {
    std::vector<const QGraphicsSimpleTextItem*> labels;
    for (const QGraphicsItem* item : markerItems_) {
        if (const auto* label = qgraphicsitem_cast<const QGraphicsSimpleTextItem*>(item)) labels.push_back(label);
    }
    return labels;
}

QRectF ReportChart::TemperaturePlotArea() const { return temperatures_->mapRectToItem(this, temperatures_->plotArea()); }

const std::vector<QList<QPointF>>& ReportChart::PackingPieces() const { return packingLine_->Pieces(); }

const std::vector<QList<QPointF>>& ReportChart::DephlegmatorPieces() const {
    return dephlegmatorLine_->Pieces();
}

// The lines of all markers in a panel are one item a kind: a week of notes would
// otherwise be thousands of items to lay out at every record. The notes' labels stack
// down from the top of the temperatures, the events' up from the bottom.
void ReportChart::PlaceMarkers() {
    qDeleteAll(markerItems_);
    markerItems_.clear();
    QFont font;
    font.setPointSizeF(7.5);
    const QFontMetricsF metrics(font);
    const qreal rowHeight = metrics.height() + 1;

    const std::pair<QChart*, QAbstractSeries*> panels[] = {
        {temperatures_, packing_}, {openTime_, openTimeSteps_}, {volumes_, totalVolume_}};
    for (const auto& [chart, series] : panels) {
        const QRectF area = chart->plotArea();
        PlaceStageBands(chart, series, area, font);
        QPainterPath noteLines, eventLines;
        // Where each row of labels is taken up to; a marker with no room left in any
        // row keeps its line without a label.
        // Notes from the top and events from the bottom never meet.
        const int rows = std::clamp(static_cast<int>(area.height() / 2 / rowHeight), 0, kNoteLabelRows);
        std::vector<qreal> noteRows(static_cast<std::size_t>(rows), -std::numeric_limits<qreal>::infinity());
        std::vector<qreal> eventRows = noteRows;
        for (const Marker& marker : markers_) {
            const qreal x = chart->mapToPosition(QPointF(marker.seconds / secondsPerUnit_, 0), series).x();
            if (x < area.left() || x > area.right()) continue;
            QPainterPath& lines = marker.event ? eventLines : noteLines;
            lines.moveTo(x, area.top());
            lines.lineTo(x, area.bottom());
            if (chart != temperatures_) continue;
            // Right of its line, or left of it where the plot area would end first: a
            // label stays inside the area, shortened where the area is narrower.
            const QString text = metrics.elidedText((marker.event ? "⚑ " : "✎ ") + marker.label, Qt::ElideRight,
                                                    area.width() - 6);
            const qreal width = metrics.horizontalAdvance(text);
            const qreal left = std::max(area.left() + 1, x + 3 + width <= area.right() ? x + 3 : x - 3 - width);
            std::vector<qreal>& rowEnds = marker.event ? eventRows : noteRows;
            const auto row = std::find_if(rowEnds.begin(), rowEnds.end(), [left](qreal end) { return left > end; });
            if (row == rowEnds.end()) continue;
            auto* label = new QGraphicsSimpleTextItem(text, chart);
            label->setFont(font);
            label->setBrush(marker.event ? kEventColour : kNoteColour);
            label->setToolTip(marker.tip);
            const qreal rowIndex = static_cast<qreal>(row - rowEnds.begin());
            label->setPos(left, marker.event ? area.bottom() - (rowIndex + 1) * rowHeight - 2
                                             : area.top() + 2 + rowIndex * rowHeight);
            *row = left + width + 6;
            markerItems_.push_back(label);
        }
        for (const auto& [lines, colour, style] : {std::tuple{&noteLines, kNoteColour, Qt::DotLine},
                                                  std::tuple{&eventLines, kEventColour, Qt::DashDotLine}}) {
            QPen pen(colour, 1, style);
            pen.setCosmetic(true);
            auto* item = new QGraphicsPathItem(*lines, chart);
            item->setPen(pen);
            markerItems_.push_back(item);
        }
    }
}

}  // namespace otbor
