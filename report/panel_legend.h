#pragma once

#include <QFont>
#include <QGraphicsWidget>
#include <QRectF>
#include <QString>

#include <vector>

class QAbstractSeries;
class QChart;

namespace otbor {

// The legend of a chart panel, over it: an entry for each of the panel's series that
// has a name and shows, a sample of its line, area or mark and its name, the entries in rows as
// many as the width takes. A name too long for the width breaks between its words, so
// that however narrow the window, every name is there whole. Qt's own legend keeps one
// row and cuts its names short.
class PanelLegend : public QGraphicsWidget {
public:
    explicit PanelLegend(QChart* panel, QGraphicsItem* parent = nullptr);

    // Takes the panel's series again, as they are now.
    void Refresh();
    void SetFont(const QFont& font);

    // The height the entries need at `width`.
    qreal HeightFor(qreal width) const;

    struct Entry {
        QString name;
        QRectF sample;  // in this item's coordinates
        QRectF text;
    };
    const std::vector<Entry>& Entries() const { return entries_; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void resizeEvent(QGraphicsSceneResizeEvent* event) override;

private:
    std::vector<Entry> LaidOut(qreal width) const;

    QChart* panel_;
    QFont font_;
    std::vector<QAbstractSeries*> shown_;
    std::vector<Entry> entries_;
};

}  // namespace otbor
